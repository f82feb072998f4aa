/*
 * Loads the shared library of a VST3 bundle, runs the platform's module entry function and takes
 * its plug-in factory, then undoes all of that in reverse order on unload. libraryPathForBundle
 * turns a bundle folder into the path of its library. load opens that library, looks up the entry,
 * exit and factory functions, calls the entry function and then asks for the factory. When a step
 * fails, load undoes the steps before it, so nothing is left open. unload releases the factory,
 * calls the exit function and then closes the library, clearing each member as it goes. That makes
 * the destructor's second call do nothing after an explicit unload. The anonymous namespace holds
 * the only code that differs between Windows and Linux.
 */
#include "Module.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#endif

// The platform seam: opening a library, finding its functions, the module convention's entry and
// exit functions and where a bundle keeps its library.
namespace
{
using ModuleExitFunction = bool (*)();
using GetFactoryFunction = Steinberg::IPluginFactory* (*) ();

#if defined(_WIN32)
using ModuleEntryFunction = bool (*)();

// The module convention makes InitDll and ExitDll optional on Windows; called when exported.
constexpr bool entryFunctionsRequired = false;
constexpr const char* pathSeparators = "/\\";
constexpr const char* libraryExtension = ".vst3";

std::wstring toWide (const std::string& utf8)
{
    // The first call passes no buffer and returns the number of wide characters needed; the second
    // call fills a string of exactly that size. A failed conversion returns 0, which gives an
    // empty string.
    const auto length = MultiByteToWideChar (CP_UTF8, 0, utf8.c_str(), (int) utf8.size(), nullptr, 0);
    std::wstring wide ((std::size_t) length, L'\0');
    MultiByteToWideChar (CP_UTF8, 0, utf8.c_str(), (int) utf8.size(), wide.data(), length);
    return wide;
}

std::string fromWide (const std::wstring& wide)
{
    const auto length = WideCharToMultiByte (CP_UTF8, 0, wide.c_str(), (int) wide.size(), nullptr, 0, nullptr, nullptr);
    std::string utf8 ((std::size_t) length, '\0');
    WideCharToMultiByte (CP_UTF8, 0, wide.c_str(), (int) wide.size(), utf8.data(), length, nullptr, nullptr);
    return utf8;
}

/** The full path, without "." and ".." parts, so that the bundle's name is its last part. */
std::string fullPath (const std::string& path)
{
    const auto wide = toWide (path);
    // With a zero-sized buffer, GetFullPathNameW returns the size it needs including the
    // terminating null. On success the second call returns the count without it, so written is
    // below length and resize drops the null.
    const auto length = GetFullPathNameW (wide.c_str(), 0, nullptr, nullptr);
    std::wstring full (length, L'\0');
    const auto written = GetFullPathNameW (wide.c_str(), length, full.data(), nullptr);

    // When either call fails, or the needed size has grown between the calls, the path is used
    // exactly as it was given.
    if (written == 0 || written >= length)
        return path;

    full.resize (written);
    return fromWide (full);
}

bool isDirectory (const std::string& path)
{
    const auto attributes = GetFileAttributesW (toWide (path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string architectureFolder()
{
#if defined(__aarch64__)
    // The folder is chosen when the program is compiled, not from the machine it runs on, so a
    // 32-bit x86 build looks in x86-win.
    return "arm64-win";
#elif defined(__x86_64__)
    return "x86_64-win";
#else
    return "x86-win";
#endif
}

void* openLibrary (const std::string& path, std::string& error)
{
    auto* handle = LoadLibraryW (toWide (path).c_str());

    if (handle == nullptr)
        error = "LoadLibraryW failed: error " + std::to_string (GetLastError());

    return reinterpret_cast<void*> (handle);
}

void closeLibrary (void* handle) { FreeLibrary (reinterpret_cast<HMODULE> (handle)); }

template <typename Function>
Function findSymbol (void* handle, const char* name)
{
    // GetProcAddress's generic function type converts to others only through void (*)().
    return reinterpret_cast<Function> (
        reinterpret_cast<void (*)()> (GetProcAddress (reinterpret_cast<HMODULE> (handle), name)));
}

bool callEntry (ModuleEntryFunction entry, void*) { return entry(); }
#else
using ModuleEntryFunction = bool (*) (void*);

constexpr bool entryFunctionsRequired = true;
constexpr const char* pathSeparators = "/";
constexpr const char* libraryExtension = ".so";

bool isDirectory (const std::string& path)
{
    struct stat info
    {
    };
    return stat (path.c_str(), &info) == 0 && S_ISDIR (info.st_mode);
}

// On Linux the path is used as given; libraryPathForBundle still strips any trailing slash from
// it.
std::string fullPath (const std::string& path) { return path; }

std::string architectureFolder()
{
    utsname names {};
    // The folder follows the running machine and falls back to x86_64 when uname fails; both i686
    // and i586 map to i386, so an i686 machine gives "i386-linux".
    std::string machine = uname (&names) == 0 ? names.machine : "x86_64";

    if (machine == "i686" || machine == "i586")
        machine = "i386";

    return machine + "-linux";
}

void* openLibrary (const std::string& path, std::string& error)
{
    // RTLD_LAZY resolves the library's functions on their first call, and RTLD_LOCAL keeps its
    // symbols out of the lookup for libraries loaded later.
    auto* handle = dlopen (path.c_str(), RTLD_LAZY | RTLD_LOCAL);

    if (handle == nullptr)
        error = "dlopen failed: " + std::string (dlerror());

    return handle;
}

void closeLibrary (void* handle) { dlclose (handle); }

template <typename Function>
Function findSymbol (void* handle, const char* name)
{
    return reinterpret_cast<Function> (dlsym (handle, name));
}

// Under the Linux convention the entry function receives the handle of the library that is being
// entered.
bool callEntry (ModuleEntryFunction entry, void* handle) { return entry (handle); }
#endif
} // namespace

#if defined(_WIN32)
const char* const PluginModule::entryName = "InitDll";
const char* const PluginModule::exitName = "ExitDll";
#else
const char* const PluginModule::entryName = "ModuleEntry";
const char* const PluginModule::exitName = "ModuleExit";
#endif

std::string PluginModule::libraryPathForBundle (const std::string& bundlePath)
{
    // A path that is not a directory, including one that does not exist, is treated as the library
    // itself and is passed through unchanged.
    if (! isDirectory (bundlePath))
        return bundlePath;

    auto path = fullPath (bundlePath);

    // Trailing separators are dropped so that "/x/Gain.vst3/" still yields the name "Gain.vst3";
    // the size check keeps a lone root separator.
    while (path.size() > 1 && std::string (pathSeparators).find (path.back()) != std::string::npos)
        path.pop_back();

    // When there is no separator, find_last_of returns npos, and npos + 1 wraps to 0, so the whole
    // path becomes the name.
    auto name = path.substr (path.find_last_of (pathSeparators) + 1);
    const std::string suffix = ".vst3";

    // The suffix is stripped only from a longer name. On x86_64 Linux, "/x/Gain.vst3" becomes
    // "/x/Gain.vst3/Contents/x86_64-linux/Gain.so", while a folder named just ".vst3" keeps its
    // whole name.
    if (name.size() > suffix.size() && name.compare (name.size() - suffix.size(), suffix.size(), suffix) == 0)
        name.resize (name.size() - suffix.size());

    return path + "/Contents/" + architectureFolder() + "/" + name + libraryExtension;
}

std::unique_ptr<PluginModule> PluginModule::load (const std::string& path, std::string& error)
{
    std::unique_ptr<PluginModule> module (new PluginModule());
    module->libraryPath = libraryPathForBundle (path);

    module->handle = openLibrary (module->libraryPath, error);

    if (module->handle == nullptr)
        return nullptr;

    const auto entry = findSymbol<ModuleEntryFunction> (module->handle, entryName);
    module->moduleExit = findSymbol<ModuleExitFunction> (module->handle, exitName);
    const auto getFactory = findSymbol<GetFactoryFunction> (module->handle, "GetPluginFactory");

    // Linux needs all three functions. Windows needs only GetPluginFactory, and there the entry
    // and exit functions are called only when the library exports them.
    if (getFactory == nullptr || (entryFunctionsRequired && (entry == nullptr || module->moduleExit == nullptr)))
    {
        error = std::string ("the module does not export ")
                + (entryFunctionsRequired ? std::string (entryName) + ", " + exitName + " and " : std::string())
                + "GetPluginFactory";
        // The exit function is cleared before unloading so that it is never called for a module
        // whose entry function never ran or failed.
        module->moduleExit = nullptr;
        module->unload();
        return nullptr;
    }

    if (entry != nullptr && ! callEntry (entry, module->handle))
    {
        error = std::string (entryName) + " returned false";
        module->moduleExit = nullptr;
        module->unload();
        return nullptr;
    }

    module->factory = getFactory();

    if (module->factory == nullptr)
    {
        error = "GetPluginFactory returned nullptr";
        // Here the entry function has already succeeded, so moduleExit stays set and unload calls
        // it to balance the entry.
        module->unload();
        return nullptr;
    }

    return module;
}

bool PluginModule::unload()
{
    // The factory is released first and the library is closed last, so the library's code is still
    // mapped while both the release and the exit function run.
    if (factory != nullptr)
        factory->release();

    factory = nullptr;
    bool exitOk = true;

    if (moduleExit != nullptr)
        exitOk = moduleExit();

    moduleExit = nullptr;

    if (handle != nullptr)
        closeLibrary (handle);

    handle = nullptr;
    return exitOk;
}

PluginModule::~PluginModule() { unload(); }
