/*
 * Checks a plug-in bundle as a module: the library file exists, the module loads, and its factory
 * reports consistent vendor and class information. checkModule runs the steps in order: factory
 * info, then class infos cross-checked between getClassInfo, getClassInfo2 and
 * getClassInfoUnicode, then the host context, then unload, followed by repeated load/unload
 * cycles. Each step names itself with report::setStep before its expectations, so failures are
 * attributed to that step. loadModuleForCheck serves other checks that only need a loaded module,
 * and reports a load failure for them.
 */
#include "Checks.h"
#include "Instance.h"
#include "Report.h"

#include <cstring>
#include <set>
#include <sys/stat.h>

using namespace Steinberg;

namespace
{
// Formats a 16-byte class ID as 32 uppercase hex digits, high nibble first, so a byte 0x3A becomes
// "3A". The cast to unsigned char keeps bytes above 0x7F from giving a negative index. The text is
// used both for display and as the key that detects repeated IDs.
std::string uidText (const TUID uid)
{
    static const char* digits = "0123456789ABCDEF";
    std::string text;

    for (int i = 0; i < 16; ++i)
    {
        text += digits[((unsigned char) uid[i]) >> 4];
        text += digits[((unsigned char) uid[i]) & 15];
    }

    return text;
}

// An empty expected value means the option was not given, so nothing is compared.
void expectText (const std::string& what, const std::string& actual, const std::string& expected)
{
    if (! expected.empty())
        report::expect (actual == expected, what + " is \"" + actual + "\", expected \"" + expected + "\"");
}

void checkFactoryInfo (IPluginFactory& factory, const Options& options)
{
    report::setStep ("factory info");
    PFactoryInfo info {};

    // On failure the rest is skipped, since the value-initialized info would hold only zeros.
    if (! report::expect (factory.getFactoryInfo (&info) == kResultOk, "getFactoryInfo failed"))
        return;

    report::info (std::string ("vendor \"") + info.vendor + "\", url \"" + info.url + "\", email \"" + info.email
                  + "\"");
    report::expect (std::strlen (info.vendor) > 0, "the factory names no vendor");
    expectText ("the factory's vendor", info.vendor, options.vendor);
    expectText ("the factory's URL", info.url, options.url);
}

void checkClasses (IPluginFactory& factory, const Options& options)
{
    report::setStep ("class infos");
    const auto count = factory.countClasses();

    // With no classes there is nothing to inspect, so the remaining class and createInstance
    // checks are skipped.
    if (! report::expect (count > 0, "the factory has no classes"))
        return;

    // Each query yields null when the factory lacks that interface. A missing IPluginFactory2 is
    // reported; IPluginFactory3 only adds the Unicode name comparison when present.
    FUnknownPtr<IPluginFactory2> factory2 (&factory);
    FUnknownPtr<IPluginFactory3> factory3 (&factory);
    report::expect (factory2 != nullptr, "the factory does not implement IPluginFactory2 (categories, versions)");

    std::set<std::string> ids;
    int audioClasses = 0, controllerClasses = 0;

    for (int32 i = 0; i < count; ++i)
    {
        PClassInfo info {};

        if (! report::expect (factory.getClassInfo (i, &info) == kResultOk,
                              "getClassInfo " + std::to_string (i) + " failed"))
            continue;

        const std::string category = info.category;
        report::info ("class " + std::to_string (i) + ": \"" + info.name + "\", " + category + ", "
                      + uidText (info.cid));
        // std::set::insert returns false in .second for an ID already seen, which flags a
        // duplicate; the hex text keeps the comparison byte-exact.
        report::expect (ids.insert (uidText (info.cid)).second, "class " + std::to_string (i) + " repeats a class ID");
        report::expect (std::strlen (info.name) > 0, "class " + std::to_string (i) + " has no name");

        const bool isAudio = category == kVstAudioEffectClass;
        audioClasses += isAudio ? 1 : 0;
        controllerClasses += category == kVstComponentControllerClass ? 1 : 0;

        if (factory2 != nullptr)
        {
            PClassInfo2 info2 {};

            if (report::expect (factory2->getClassInfo2 (i, &info2) == kResultOk,
                                "getClassInfo2 " + std::to_string (i) + " failed"))
            {
                report::expect (std::memcmp (info2.cid, info.cid, sizeof (TUID)) == 0 && category == info2.category
                                    && std::strcmp (info.name, info2.name) == 0,
                                "getClassInfo2 " + std::to_string (i) + " disagrees with getClassInfo");
                // Only the first five characters are compared, so any suffix after "VST 3" passes,
                // while any other prefix fails.
                report::expect (std::strncmp (info2.sdkVersion, "VST 3", 5) == 0,
                                "class " + std::to_string (i) + " names SDK version \"" + info2.sdkVersion + "\"");

                if (isAudio)
                {
                    report::info (std::string ("audio class: sub-categories \"") + info2.subCategories + "\", vendor \""
                                  + info2.vendor + "\", version \"" + info2.version + "\", " + info2.sdkVersion);
                    expectText ("the audio class's name", info2.name, options.name);
                    expectText ("the audio class's version", info2.version, options.version);
                    expectText ("the audio class's sub-categories", info2.subCategories, options.subCategories);
                    expectText ("the audio class's vendor", info2.vendor, options.vendor);
                    // The first sub-category must be a main category. "Fx", "Instrument" and
                    // "Analyzer" are matched as prefixes, so "Fx|Delay" passes, while "Spatial"
                    // must be the whole string.
                    report::expect (std::strncmp (info2.subCategories, "Fx", 2) == 0
                                        || std::strncmp (info2.subCategories, "Instrument", 10) == 0
                                        || std::strcmp (info2.subCategories, "Spatial") == 0
                                        || std::strncmp (info2.subCategories, "Analyzer", 8) == 0,
                                    std::string ("the audio class's sub-categories \"") + info2.subCategories
                                        + "\" start with no main category");
                }
            }
        }

        if (factory3 != nullptr)
        {
            PClassInfoW infoW {};

            if (report::expect (factory3->getClassInfoUnicode (i, &infoW) == kResultOk,
                                "getClassInfoUnicode " + std::to_string (i) + " failed"))
                report::expect (toUtf8 (infoW.name) == info.name, "getClassInfoUnicode " + std::to_string (i)
                                                                      + " gives another name: \"" + toUtf8 (infoW.name)
                                                                      + "\"");
        }
    }

    // At least one audio class and one controller class are required; neither count has an upper
    // limit.
    report::expect (audioClasses >= 1, std::string ("no class of category \"") + kVstAudioEffectClass + "\"");
    report::expect (controllerClasses >= 1,
                    std::string ("no class of category \"") + kVstComponentControllerClass + "\"");

    report::setStep ("createInstance with invalid IDs");
    const TUID unknownId = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 };
    // The out-pointer starts non-null, so the check can tell whether createInstance actually
    // cleared it on failure instead of leaving it untouched.
    void* object = &factory;
    report::expect (factory.createInstance (unknownId, Vst::IComponent::iid, &object) != kResultOk && object == nullptr,
                    "createInstance of an unknown class ID did not fail with a null object");

    PClassInfo audio {};

    if (findClass (factory, kVstAudioEffectClass, audio))
    {
        // Reset to non-null again so this second call is judged on its own.
        object = &factory;
        const auto result = factory.createInstance (audio.cid, unknownId, &object);
        report::expect (result != kResultOk && object == nullptr,
                        "createInstance of the audio class for an unknown interface did not fail with a null object");

        // If the factory hands out an object anyway, it is released so the failed check does not
        // also leak an instance.
        if (result == kResultOk && object != nullptr)
            static_cast<FUnknown*> (object)->release();
    }
}

void checkFactoryHostContext (IPluginFactory& factory, Vst::IHostApplication& host)
{
    report::setStep ("IPluginFactory3::setHostContext");

    if (FUnknownPtr<IPluginFactory3> factory3 (&factory); factory3 != nullptr)
    {
        const auto result = factory3->setHostContext (&host);
        // kNotImplemented is accepted alongside kResultOk; only other results are reported.
        report::expect (result == kResultOk || result == kNotImplemented, "setHostContext failed");
    }
}
} // namespace

// A load failure is reported under the "load" step, and null is returned; callers must stop on a
// null result.
std::unique_ptr<PluginModule> loadModuleForCheck (const Options& options)
{
    report::setStep ("load");
    std::string error;
    auto module = PluginModule::load (options.bundlePath, error);
    report::expect (module != nullptr, "loading failed: " + error);
    return module;
}

void checkModule (const Options& options)
{
    report::setStep ("bundle layout");
    const auto library = PluginModule::libraryPathForBundle (options.bundlePath);
    struct stat info
    {
    };
    // stat must succeed and find a regular file, so both a missing path and a directory at the
    // library path fail.
    report::expect (stat (library.c_str(), &info) == 0 && S_ISREG (info.st_mode),
                    "the bundle holds no library at " + library);

    report::setStep (std::string ("load, ") + PluginModule::entryName + ", GetPluginFactory");
    std::string error;
    auto module = PluginModule::load (options.bundlePath, error);

    if (! report::expect (module != nullptr, "loading failed: " + error))
        return;

    ValidatorHost host;
    checkFactoryInfo (*module->getFactory(), options);
    checkClasses (*module->getFactory(), options);
    checkFactoryHostContext (*module->getFactory(), host);

    report::setStep (std::string (PluginModule::exitName) + " and unload");
    // A false result from unload is reported, but the check continues with the cycles.
    report::expect (module->unload(), std::string (PluginModule::exitName) + " returned false");
    module.reset();

    // Hosts scan, load and unload modules many times in one process.
    const auto cycles = options.iterations (2);

    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        report::setStep ("load/unload cycle " + std::to_string (cycle + 1) + " of " + std::to_string (cycles));
        auto again = PluginModule::load (options.bundlePath, error);

        if (! report::expect (again != nullptr, "loading failed: " + error))
            return;

        // Every other cycle also creates an instance before unloading.
        if (cycle % 2 == 1)
        {
            // The instance is scoped to this block, so it is destroyed before the module is
            // unloaded below.
            PluginInstance instance (*again->getFactory(), &host, options.startState);
            report::expect (instance.isValid(), "creating an instance failed");
        }

        // The unload result is checked on every cycle, whether or not an instance was created in
        // it.
        report::expect (again->unload(), std::string (PluginModule::exitName) + " returned false");
    }
}
