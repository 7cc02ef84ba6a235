/*
 * Keeps a pointer to the registered link-layer service table, falling back to one whose functions
 * do nothing and whose last two entries are null, so callers must test those two.
 */
#include "game/frontend/linkhooks.h"

namespace {

void NoLink() {}
void NoGuid(const GUID*) {}
void NoFlag(int32_t) {}
const FrontEndLinkHooks kNoLink = {NoLink, NoGuid, NoLink, NoFlag, NoFlag, NoFlag, nullptr, nullptr};

// Registered once by the program.
struct LinkHooksState {
    const FrontEndLinkHooks* link = &kNoLink;
};
LinkHooksState sHooks;

} // namespace

void SetFrontEndLinkHooks(const FrontEndLinkHooks* hooks) {
    sHooks.link = hooks ? hooks : &kNoLink;
}

const FrontEndLinkHooks& LinkHooks() {
    return *sHooks.link;
}
