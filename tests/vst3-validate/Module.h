#pragma once

#include <pluginterfaces/base/ipluginbase.h>

#include <memory>
#include <string>

/** A loaded VST3 module: the shared library of a bundle, entered through the platform's module
    convention (Linux: ModuleEntry after loading, ModuleExit before unloading; Windows: InitDll and
    ExitDll) with its factory.
*/
class PluginModule
{
public:
    /** Loads the module of a bundle (or a shared library given directly). Returns nullptr and
        describes the problem in error when any step fails; nothing stays loaded then.
    */
    static std::unique_ptr<PluginModule> load (const std::string& path, std::string& error);

    /** Releases the factory, calls the exit function and unloads the library. */
    ~PluginModule();

    /** Unloads now and returns whether the exit function reported success. */
    bool unload();

    Steinberg::IPluginFactory* getFactory() const noexcept { return factory; }
    const std::string& getLibraryPath() const noexcept { return libraryPath; }

    /** The shared library inside a bundle: <bundle>/Contents/<arch>-linux/<name>.so on Linux,
        <bundle>/Contents/x86_64-win/<name>.vst3 on Windows.
    */
    static std::string libraryPathForBundle (const std::string& bundlePath);

    /** The functions called after loading and before unloading on this platform. */
    static const char* const entryName;
    static const char* const exitName;

    PluginModule (const PluginModule&) = delete;
    PluginModule& operator= (const PluginModule&) = delete;

private:
    PluginModule() = default;

    void* handle = nullptr;
    Steinberg::IPluginFactory* factory = nullptr;
    bool (*moduleExit)() = nullptr;
    std::string libraryPath;
};
