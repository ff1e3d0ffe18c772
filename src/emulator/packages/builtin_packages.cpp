// The list of built-in packages. Each registers itself from its own file.
#include "emulator/packages/native_package.h"

namespace vesk::emu::plsql {

void registerDbmsOutput(NativePackageRegistry& registry);
void registerDbmsPipe(NativePackageRegistry& registry);
void registerSessionPackages(NativePackageRegistry& registry);
void registerDbmsStats(NativePackageRegistry& registry);
void registerDbmsSql(NativePackageRegistry& registry);
void registerUtlFile(NativePackageRegistry& registry);
void registerJobPackages(NativePackageRegistry& registry);

void registerBuiltinPackages(NativePackageRegistry& registry)
{
    registerDbmsOutput(registry);
    registerDbmsPipe(registry);
    registerSessionPackages(registry);
    registerDbmsStats(registry);
    registerDbmsSql(registry);
    registerUtlFile(registry);
    registerJobPackages(registry);
}

} // namespace vesk::emu::plsql
