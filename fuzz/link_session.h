// For link-up targets: a session of the game's application opened on the virtual network by a remote
// machine holding the given players, with this machine joined to it as a guest (its own player is
// the target's to make).
#pragma once
#include "game/app/shell.h"
#include "game/linkup/linkup.h"
#include "platform/testing.h"

inline IDirectPlay3A* JoinRemoteSession(const char* const* players, int count, DPID* ids) {
    InstallSubsystemHooks();
    PlatformTestClockSetVirtual(1, 5000000);
    const char* names[] = {"VIRTUAL LINK"};
    PlatformTestDplaySetProviders(names, 1);
    SetApplicationGuid(&kBrevanoxApplicationGuid);
    LPDIRECTPLAY first = nullptr;
    // Kept for the process: the remote machine serves every input after the first.
    static IDirectPlay3A* remote = nullptr;
    DirectPlayCreate(const_cast<GUID*>(PlatformTestDplayProviderGuid(0)), &first, nullptr);
    first->QueryInterface(IID_IDirectPlay3A, reinterpret_cast<void**>(&remote));
    first->Release();
    DPSESSIONDESC2 d{};
    d.dwSize = sizeof d;
    d.dwFlags = DPSESSION_MIGRATEHOST | DPSESSION_KEEPALIVE;
    d.guidApplication = kBrevanoxApplicationGuid;
    d.dwMaxPlayers = 8;
    d.lpszSessionNameA = const_cast<char*>("Fuzz");
    remote->Open(&d, DPOPEN_CREATE);
    for (int i = 0; i < count; i++) {
        DPNAME n{sizeof n, 0, const_cast<char*>(players[i]), const_cast<char*>(players[i])};
        remote->CreatePlayer(&ids[i], &n, nullptr, nullptr, 0, 0);
    }
    EnumerateProviders();
    OpenProvider(0);
    EnumerateSessions();
    JoinSession(0);
    return remote;
}
