// DirectPlay 3 as the game calls it: the service providers, the DirectPlay object of one provider and its
// IDirectPlay3A interface with sessions, players and messages. The network runs on the caller's one
// thread: it is serviced inside every call and whenever the window layer pumps messages; callbacks run
// only inside the three enumerations and Receive never blocks. The default provider carries the session
// over UDP (ENet) between machines that find each other at configured addresses; tests add in-process
// providers (platform/dplay/testing.h). The records are this build's own: callers set dwSize to sizeof.
#pragma once
#include "platform/win32/types.h"

typedef DWORD DPID;
typedef DPID* LPDPID;

#define DPID_SYSMSG 0
#define DPID_ALLPLAYERS 0

#define MAKE_DPHRESULT(code) MAKE_HRESULT(1, 0x877, code)
#define DP_OK S_OK
#define DPERR_ALREADYINITIALIZED MAKE_DPHRESULT(5)
#define DPERR_ACCESSDENIED MAKE_DPHRESULT(10)
#define DPERR_BUFFERTOOSMALL MAKE_DPHRESULT(30)
#define DPERR_CANTCREATEPLAYER MAKE_DPHRESULT(70)
#define DPERR_GENERIC E_FAIL
#define DPERR_INVALIDFLAGS MAKE_DPHRESULT(120)
#define DPERR_INVALIDOBJECT MAKE_DPHRESULT(130)
#define DPERR_INVALIDPARAMS E_INVALIDARG
#define DPERR_INVALIDPLAYER MAKE_DPHRESULT(150)
#define DPERR_NOCONNECTION MAKE_DPHRESULT(170)
#define DPERR_NOINTERFACE E_NOINTERFACE
#define DPERR_NOMESSAGES MAKE_DPHRESULT(190)
#define DPERR_NONAMESERVERFOUND MAKE_DPHRESULT(200)
#define DPERR_NOSESSIONS MAKE_DPHRESULT(220)
#define DPERR_SENDTOOBIG MAKE_DPHRESULT(230)
#define DPERR_TIMEOUT MAKE_DPHRESULT(240)
#define DPERR_UNAVAILABLE MAKE_DPHRESULT(250)
#define DPERR_UNINITIALIZED MAKE_DPHRESULT(260)
#define DPERR_USERCANCEL MAKE_DPHRESULT(270)

// Session flags.
#define DPSESSION_NEWPLAYERSDISABLED 0x00000001
#define DPSESSION_MIGRATEHOST 0x00000004
#define DPSESSION_NOMESSAGEID 0x00000008
#define DPSESSION_JOINDISABLED 0x00000020
#define DPSESSION_KEEPALIVE 0x00000040

#define DPOPEN_JOIN 0x00000001
#define DPOPEN_CREATE 0x00000002

#define DPENUMSESSIONS_AVAILABLE 0x00000001
#define DPENUMSESSIONS_ALL 0x00000002
#define DPESC_TIMEDOUT 0x00000001

#define DPSEND_GUARANTEED 0x00000001
#define DPRECEIVE_ALL 0x00000001
#define DPRECEIVE_TOPLAYER 0x00000002
#define DPRECEIVE_FROMPLAYER 0x00000004
#define DPRECEIVE_PEEK 0x00000008

#define DPPLAYERTYPE_PLAYER 0x00000001
#define DPENUMPLAYERS_LOCAL 0x00000002

#define DPCAPS_ISHOST 0x00000002
#define DPCAPS_GUARANTEEDOPTIMIZED 0x00000004
#define DPCAPS_KEEPALIVEOPTIMIZED 0x00000010
#define DPCAPS_GUARANTEEDSUPPORTED 0x00000040
#define DPPLAYERCAPS_LOCAL 0x00000800

// System messages, sent from DPID_SYSMSG.
#define DPSYS_CREATEPLAYERORGROUP 0x0003
#define DPSYS_DESTROYPLAYERORGROUP 0x0005
#define DPSYS_SESSIONLOST 0x0031
#define DPSYS_HOST 0x0101
#define DPSYS_SETSESSIONDESC 0x0104

// The largest message a session carries, either way.
constexpr DWORD kDirectPlayMaxMessage = 20480;

struct DPSESSIONDESC2 {
    DWORD dwSize;
    DWORD dwFlags;
    GUID guidInstance;
    GUID guidApplication;
    DWORD dwMaxPlayers;
    DWORD dwCurrentPlayers;
    LPSTR lpszSessionNameA;
    LPSTR lpszPasswordA;
    DWORD dwReserved1;
    DWORD dwReserved2;
    DWORD dwUser1;
    DWORD dwUser2;
    DWORD dwUser3;
    DWORD dwUser4;
};
static_assert(sizeof(DPSESSIONDESC2) == 72 + 2 * sizeof(void*));
typedef DPSESSIONDESC2* LPDPSESSIONDESC2;
typedef const DPSESSIONDESC2* LPCDPSESSIONDESC2;

// The session description as messages carry it: 80 bytes of 32-bit little-endian fields, the two name
// pointers written as 0 (the name follows the record where a message has one).
constexpr DWORD kSessionDescWireSize = 80;

struct DPNAME {
    DWORD dwSize;
    DWORD dwFlags;
    LPSTR lpszShortNameA;
    LPSTR lpszLongNameA;
};
static_assert(sizeof(DPNAME) == 8 + 2 * sizeof(void*));
typedef DPNAME* LPDPNAME;
typedef const DPNAME* LPCDPNAME;

struct DPCAPS {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwMaxBufferSize;
    DWORD dwMaxQueueSize;
    DWORD dwMaxPlayers;
    DWORD dwHundredBaud;
    DWORD dwLatency;
    DWORD dwMaxLocalPlayers;
    DWORD dwHeaderLength;
    DWORD dwTimeout;
};
static_assert(sizeof(DPCAPS) == 40);
typedef DPCAPS* LPDPCAPS;

// The system messages as Receive hands them out: 32-bit little-endian fields, no pointers.
struct DPMSG_GENERIC {
    DWORD dwType;
};
static_assert(sizeof(DPMSG_GENERIC) == 4);
struct DPMSG_CREATEPLAYERORGROUP {
    DWORD dwType;
    DWORD dwPlayerType;
    DPID dpId;
    DWORD dwCurrentPlayers;
    DPID dpIdParent;
    DWORD dwFlags;
};
static_assert(sizeof(DPMSG_CREATEPLAYERORGROUP) == 24);
struct DPMSG_DESTROYPLAYERORGROUP {
    DWORD dwType;
    DWORD dwPlayerType;
    DPID dpId; // at +8
    DPID dpIdParent;
    DWORD dwFlags;
};
static_assert(sizeof(DPMSG_DESTROYPLAYERORGROUP) == 20);
typedef DPMSG_GENERIC DPMSG_SESSIONLOST;
typedef DPMSG_GENERIC DPMSG_HOST;
// DPSYS_SETSESSIONDESC: the type, the 80-byte wire description, then the session name, NUL-terminated.
constexpr DWORD kSetSessionDescMessageSize = 4 + kSessionDescWireSize;

typedef BOOL (*LPDPENUMDPCALLBACKA)(LPGUID provider, LPSTR name, DWORD major, DWORD minor, LPVOID context);
typedef BOOL (*LPDPENUMSESSIONSCALLBACK2)(LPCDPSESSIONDESC2 desc, LPDWORD timeOut, DWORD flags,
                                          LPVOID context);
typedef BOOL (*LPDPENUMPLAYERSCALLBACK2)(DPID id, DWORD playerType, LPCDPNAME name, DWORD flags,
                                         LPVOID context);

extern const IID IID_IDirectPlay;
extern const IID IID_IDirectPlay3A;
// The default provider: UDP between machines (ENet).
extern const GUID DPSPGUID_NETWORK_UDP;

struct IDirectPlay : IUnknown {};
typedef IDirectPlay* LPDIRECTPLAY;

struct IDirectPlay3A : IDirectPlay {
    virtual HRESULT Close() = 0;
    virtual HRESULT CreatePlayer(LPDPID id, LPDPNAME name, HANDLE event, LPVOID data, DWORD dataSize,
                                 DWORD flags) = 0;
    virtual HRESULT DestroyPlayer(DPID id) = 0;
    virtual HRESULT EnumPlayers(LPGUID instance, LPDPENUMPLAYERSCALLBACK2 callback, LPVOID context,
                                DWORD flags) = 0;
    virtual HRESULT EnumSessions(LPDPSESSIONDESC2 desc, DWORD timeOut, LPDPENUMSESSIONSCALLBACK2 callback,
                                 LPVOID context, DWORD flags) = 0;
    virtual HRESULT GetCaps(LPDPCAPS caps, DWORD flags) = 0;
    virtual HRESULT GetPlayerCaps(DPID id, LPDPCAPS caps, DWORD flags) = 0;
    virtual HRESULT Open(LPDPSESSIONDESC2 desc, DWORD flags) = 0;
    virtual HRESULT Receive(LPDPID from, LPDPID to, DWORD flags, LPVOID data, LPDWORD size) = 0;
    virtual HRESULT Send(DPID from, DPID to, DWORD flags, LPVOID data, DWORD size) = 0;
    virtual HRESULT SetSessionDesc(LPDPSESSIONDESC2 desc, DWORD flags) = 0;
};
typedef IDirectPlay3A* LPDIRECTPLAY3A;

HRESULT DirectPlayEnumerateA(LPDPENUMDPCALLBACKA callback, LPVOID context);
HRESULT DirectPlayCreate(LPGUID provider, LPDIRECTPLAY* out, IUnknown* outer);
