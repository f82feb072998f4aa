// The LV2 library's two entry points: the plug-in (Lv2Instance) and its two UIs (Lv2Ui).

#include "lv2/Lv2Ui.h"

#include <lv2/instance-access/instance-access.h>

#include <cstring>

namespace
{
// These handles are the pointers returned by the instantiate functions below and handed back by
// the host.
Lv2Instance& dsp (LV2_Handle handle) { return *static_cast<Lv2Instance*> (handle); }
Lv2Ui& ui (LV2UI_Handle handle) { return *static_cast<Lv2Ui*> (handle); }

// The host asks for extensions by URI, and only the state interface is offered; its flags and
// features are ignored. The interface is a static, so the pointer stays valid after the call
// returns.
const void* dspExtensionData (const char* uri)
{
    static const LV2_State_Interface state { [] (LV2_Handle h, LV2_State_Store_Function store, LV2_State_Handle handle,
                                                 std::uint32_t, const LV2_Feature* const*)
                                             { return dsp (h).save (store, handle); },
                                             [] (LV2_Handle h, LV2_State_Retrieve_Function retrieve,
                                                 LV2_State_Handle handle, std::uint32_t, const LV2_Feature* const*)
                                             { return dsp (h).restore (retrieve, handle); } };

    return std::strcmp (uri, LV2_STATE__interface) == 0 ? &state : nullptr;
}

const void* uiExtensionData (const char* uri)
{
    // Under the LV2 idle interface, returning 0 tells the host the UI is still open.
    static const LV2UI_Idle_Interface idle { [] (LV2UI_Handle h)
                                             {
                                                 ui (h).idle();
                                                 return 0;
                                             } };
    // The host calls this with the UI's own handle, so no separate feature handle is kept.
    static const LV2UI_Resize resize { nullptr, [] (LV2UI_Feature_Handle h, int width, int height)
                                       { return ui (h).resizeFromHost (width, height); } };

    if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
        return &idle;

    return std::strcmp (uri, LV2_UI__resize) == 0 ? &resize : nullptr;
}

// Both UI kinds need the instance they edit; the X11 UI also needs the host's window.
LV2UI_Handle instantiateUi (bool gtk3, LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                            const LV2_Feature* const* features)
{
    // This object lives until the function returns, so it covers creating the UI; cleanup holds
    // one in the same way while deleting it.
    const Lv2HostDrivenLoop eventLoop;
    // Instance access yields the handle that lv2_descriptor's instantiate returned. The parent
    // window is needed only for X11.
    auto* instance = Lv2Ports::findFeature<Lv2Instance> (features, LV2_INSTANCE_ACCESS_URI);
    auto* parent = Lv2Ports::findFeature<void> (features, LV2_UI__parent);

    // One editor per instance: the processor keeps only one.
    if (instance == nullptr || (! gtk3 && parent == nullptr) || instance->getProcessor().getActiveEditor() != nullptr)
        return nullptr;

    // The host's resize feature is optional and may be null here.
    auto created = std::make_unique<Lv2Ui> (*instance, write, controller,
                                            Lv2Ports::findFeature<const LV2UI_Resize> (features, LV2_UI__resize));
    *widget = gtk3 ? created->createGtk3Widget() : created->showInWindow (parent);
    // If no widget was made, the unique_ptr deletes the UI and the host receives null. Otherwise
    // the host owns the UI until cleanup.
    return *widget != nullptr ? created.release() : nullptr;
}
} // namespace

// There is one plug-in, at index 0; any other index ends the host's enumeration.
LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (std::uint32_t index)
{
    // Fields in LV2_Descriptor order: URI, instantiate, connect_port, activate, run, deactivate
    // (which does nothing), cleanup, extension_data.
    static const LV2_Descriptor descriptor {
        Lv2Ports::pluginUri,
        [] (const LV2_Descriptor*, double sampleRate, const char*, const LV2_Feature* const* features) -> LV2_Handle
        { return new Lv2Instance (sampleRate, features); },
        [] (LV2_Handle h, std::uint32_t port, void* data) { dsp (h).connectPort (port, data); },
        [] (LV2_Handle h) { dsp (h).activate(); },
        [] (LV2_Handle h, std::uint32_t numSamples) { dsp (h).run (numSamples); },
        [] (LV2_Handle) {},
        [] (LV2_Handle h) { delete &dsp (h); },
        dspExtensionData
    };

    return index == 0 ? &descriptor : nullptr;
}

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (std::uint32_t index)
{
    // Deletes the UI inside the same kind of scope object that instantiateUi holds while creating
    // it.
    static const auto cleanup = [] (LV2UI_Handle h)
    {
        const Lv2HostDrivenLoop eventLoop;
        delete &ui (h);
    };
    static const auto portEvent = [] (LV2UI_Handle h, std::uint32_t port, std::uint32_t size, std::uint32_t format,
                                      const void* buffer) { ui (h).portEvent (port, size, format, buffer); };

    // Index 0 is the GTK3 UI and index 1 the X11 UI. They share cleanup, port events and extension
    // data, and differ only in the flag passed to instantiateUi.
    static const LV2UI_Descriptor descriptors[] {
        { Lv2Ports::gtk3UiUri,
          [] (const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function write,
              LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features)
          { return instantiateUi (true, write, controller, widget, features); },
          cleanup, portEvent, uiExtensionData },
        { Lv2Ports::x11UiUri,
          [] (const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function write,
              LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features)
          { return instantiateUi (false, write, controller, widget, features); },
          cleanup, portEvent, uiExtensionData },
    };

    // Any index of 2 or more returns null, which ends the host's enumeration.
    return index < 2 ? &descriptors[index] : nullptr;
}
