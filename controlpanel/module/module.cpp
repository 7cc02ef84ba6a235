// What the system's loader does for the module on Windows: map its resources, then call DllMain on
// attach and on detach.
#include "controlpanel/resources.h"
#include "controlpanel/server.h"

namespace {

struct ModuleLoad {
    HINSTANCE instance;
    ModuleLoad() {
        instance = ShellModuleOf(this);
        RegisterModuleResources(instance);
        DllMain(instance, DLL_PROCESS_ATTACH, nullptr);
    }
    ~ModuleLoad() {
        DllMain(instance, DLL_PROCESS_DETACH, nullptr);
        ShellForgetModule(instance);
    }
};

// Nothing here depends on the order of the other files' static initialisation.
ModuleLoad gModuleLoad;

} // namespace
