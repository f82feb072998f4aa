/*
 * Sets up a plug-in instance the way a host does. It finds the audio module class in the factory,
 * creates and initialises the component and takes its IAudioProcessor. It then either uses the
 * component as its own controller, or creates, initialises and connects a separate controller and
 * passes it the component's state. After that it installs the component handler, activates buses,
 * collects the parameter infos whose IDs the handler accepts, and optionally loads a start state.
 * The destructor undoes this in reverse, controller before component, and state moves between the
 * parts as byte vectors wrapped in MemoryStream.
 */
#include "Instance.h"

#include "Report.h"

#include <public.sdk/source/common/memorystream.h>

#include <cmath>
#include <cstring>

using namespace Steinberg;

// Returns true at the first class whose category matches exactly, so an earlier class wins over a
// later one of the same category.
bool findClass (IPluginFactory& factory, const char* category, PClassInfo& info)
{
    for (int32 i = 0; i < factory.countClasses(); ++i)
        if (factory.getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, category) == 0)
            return true;

    return false;
}

// For example, 0.3 with 4 steps gives 0.3 * 4 = 1.2, which rounds to 1, so the result is 0.25. A
// step count of zero or less means a continuous parameter, and the value passes through unchanged.
double snapToStep (double normalized, int32 stepCount)
{
    return stepCount > 0 ? std::round (normalized * stepCount) / stepCount : normalized;
}

std::string describeParameter (const Vst::ParameterInfo& info)
{
    return "parameter " + std::to_string (info.id) + " \"" + toUtf8 (info.title) + "\"";
}

// Each early return reports a failure and leaves processor or controller null, so isValid is
// false. The destructor cleans up whatever members were set before that point.
PluginInstance::PluginInstance (IPluginFactory& factory, FUnknown* hostContext, const Bytes& startState)
{
    PClassInfo audioClass {};

    if (! report::expect (findClass (factory, kVstAudioEffectClass, audioClass),
                          "the factory has no audio module class"))
        return;

    Vst::IComponent* createdComponent = nullptr;

    if (factory.createInstance (audioClass.cid, Vst::IComponent::iid, (void**) &createdComponent) != kResultOk
        || createdComponent == nullptr)
    {
        report::fail ("createInstance of the audio module class as IComponent failed");
        return;
    }

    // owned adopts the reference createInstance returned, so an early return releases the object
    // without an extra addRef.
    IPtr<Vst::IComponent> newComponent = owned (createdComponent);

    if (newComponent->initialize (hostContext) != kResultOk)
    {
        report::fail ("IComponent::initialize failed");
        return;
    }

    // The component is stored only once initialize has succeeded, so the destructor calls
    // terminate only on an initialised component.
    component = newComponent;
    processor = FUnknownPtr<Vst::IAudioProcessor> (component);

    if (! report::expect (processor != nullptr, "the component does not implement IAudioProcessor"))
        return;

    // A plug-in whose component is its own controller needs no second object.
    if (FUnknownPtr<Vst::IEditController> single (component); single != nullptr)
    {
        // separateController stays false here. The destructor therefore terminates this object
        // once, as the component, and loadComponentState skips setComponentState.
        controller = single;
    }
    else
    {
        TUID controllerId {};

        if (! report::expect (component->getControllerClassId (controllerId) == kResultOk,
                              "the component names no controller class"))
            return;

        Vst::IEditController* createdController = nullptr;

        if (factory.createInstance (controllerId, Vst::IEditController::iid, (void**) &createdController) != kResultOk
            || createdController == nullptr)
        {
            report::fail ("createInstance of the controller class the component names failed");
            return;
        }

        IPtr<Vst::IEditController> newController = owned (createdController);

        if (newController->initialize (hostContext) != kResultOk)
        {
            report::fail ("IEditController::initialize failed");
            return;
        }

        controller = newController;
        separateController = true;

        componentConnection = FUnknownPtr<Vst::IConnectionPoint> (component);
        controllerConnection = FUnknownPtr<Vst::IConnectionPoint> (controller);

        // Connecting needs both sides. If only one part offers IConnectionPoint, both pointers are
        // cleared so the destructor never disconnects half a pair.
        if (componentConnection != nullptr && controllerConnection != nullptr)
        {
            report::expect (componentConnection->connect (controllerConnection) == kResultOk,
                            "connecting the component to the controller failed");
            report::expect (controllerConnection->connect (componentConnection) == kResultOk,
                            "connecting the controller to the component failed");
        }
        else
        {
            componentConnection = nullptr;
            controllerConnection = nullptr;
        }

        // The host hands the controller the component's state before anything else.
        Bytes state;

        if (saveComponentState (state))
        {
            IPtr<MemoryStream> stream = owned (new MemoryStream (state.data(), (TSize) state.size()));
            const auto result = controller->setComponentState (stream);
            // kNotImplemented is accepted because a controller may ignore the component's state.
            report::expect (result == kResultOk || result == kNotImplemented,
                            "the controller refused the component's initial state");
        }
    }

    // The handler is a member of this instance with a fixed reference count. The destructor clears
    // it from the controller before the member itself goes away.
    report::expect (controller->setComponentHandler (&handler) == kResultOk, "setComponentHandler failed");

    // Hosts activate the buses they use before processing; here every main bus and every bus
    // that asks to be active by default.
    for (const auto direction : { Vst::kInput, Vst::kOutput })
    {
        // Only audio buses are considered here; event buses keep whatever activation the plug-in
        // gave them.
        for (int32 b = 0; b < component->getBusCount (Vst::kAudio, direction); ++b)
        {
            Vst::BusInfo info {};

            if (component->getBusInfo (Vst::kAudio, direction, b, info) == kResultOk
                && (info.busType == Vst::kMain || (info.flags & Vst::BusInfo::kDefaultActive) != 0))
                report::expect (component->activateBus (Vst::kAudio, direction, b, true) == kResultOk,
                                "activateBus failed for audio bus " + std::to_string (b));
        }
    }

    const auto count = controller->getParameterCount();
    std::vector<Vst::ParamID> ids;

    for (int32 i = 0; i < count; ++i)
    {
        Vst::ParameterInfo info {};

        // When getParameterInfo fails, the parameter is reported and left out of both lists.
        // Indices into parameters can then differ from the controller's own indices.
        if (report::expect (controller->getParameterInfo (i, info) == kResultOk,
                            "getParameterInfo failed for index " + std::to_string (i)))
        {
            parameters.push_back (info);
            ids.push_back (info.id);
        }
    }

    // From here on, the handler records an edit of any ID not collected above as a problem.
    handler.setKnownParameters (ids);

    if (! startState.empty())
    {
        // This stays kResultOk for a single-object plug-in, because loadComponentState writes it
        // only when the controller is separate.
        tresult controllerResult = kResultOk;
        report::expect (loadComponentState (startState, &controllerResult) == kResultOk,
                        "IComponent::setState refused the given start state");
        report::expect (controllerResult == kResultOk || controllerResult == kNotImplemented,
                        "IEditController::setComponentState refused the given start state");
    }
}

PluginInstance::~PluginInstance()
{
    // controllerConnection is non-null whenever componentConnection is, since the constructor sets
    // or clears them as a pair.
    if (componentConnection != nullptr)
    {
        report::expect (componentConnection->disconnect (controllerConnection) == kResultOk,
                        "disconnecting the component failed");
        report::expect (controllerConnection->disconnect (componentConnection) == kResultOk,
                        "disconnecting the controller failed");
    }

    componentConnection = nullptr;
    controllerConnection = nullptr;

    if (controller != nullptr)
    {
        // Clears the controller's pointer to the handler before the handler member is destroyed
        // with this object.
        controller->setComponentHandler (nullptr);

        // A single-object plug-in is not terminated here; it is terminated once, as the component,
        // below.
        if (separateController)
            report::expect (controller->terminate() == kResultOk, "IEditController::terminate failed");
    }

    controller = nullptr;
    processor = nullptr;

    if (component != nullptr)
        report::expect (component->terminate() == kResultOk, "IComponent::terminate failed");

    component = nullptr;
    // This comes last so that problems the handler recorded during teardown are reported too.
    reportHandlerProblems();
}

// Compares UTF-8 titles exactly and returns the first match.
const Vst::ParameterInfo* PluginInstance::findParameter (const std::string& title) const
{
    for (const auto& p : parameters)
        if (toUtf8 (p.title) == title)
            return &p;

    return nullptr;
}

const Vst::ParameterInfo* PluginInstance::findBypass() const
{
    for (const auto& p : parameters)
        if ((p.flags & Vst::ParameterInfo::kIsBypass) != 0)
            return &p;

    return nullptr;
}

bool PluginInstance::saveComponentState (Bytes& state)
{
    IPtr<MemoryStream> stream = owned (new MemoryStream());

    if (! report::expect (component->getState (stream) == kResultOk, "IComponent::getState failed"))
        return false;

    const auto* data = reinterpret_cast<const std::uint8_t*> (stream->getData());
    // state is replaced, not appended to, so the caller may reuse the same vector.
    state.assign (data, data + stream->getSize());
    return true;
}

Bytes PluginInstance::saveControllerState()
{
    IPtr<MemoryStream> stream = owned (new MemoryStream());
    const auto result = controller->getState (stream);

    // A controller that returns kNotImplemented yields the bytes it wrote, possibly none, and is
    // not reported as a failure.
    if (result != kResultOk && result != kNotImplemented)
        report::fail ("IEditController::getState failed");

    const auto* data = reinterpret_cast<const std::uint8_t*> (stream->getData());
    return { data, data + stream->getSize() };
}

tresult PluginInstance::loadComponentState (const Bytes& state, tresult* controllerResult)
{
    // Both streams are built over this one local copy, which outlives both setState calls, so the
    // component and the controller each read the same bytes.
    Bytes copy (state);
    IPtr<MemoryStream> forComponent = owned (new MemoryStream (copy.data(), (TSize) copy.size()));
    const auto result = component->setState (forComponent);

    if (separateController)
    {
        IPtr<MemoryStream> forController = owned (new MemoryStream (copy.data(), (TSize) copy.size()));
        const auto r = controller->setComponentState (forController);

        if (controllerResult != nullptr)
            *controllerResult = r;
    }

    return result;
}

// Values follow the order of parameters, so values[i] belongs to parameters[i].
std::vector<double> PluginInstance::readControllerValues()
{
    std::vector<double> values;

    for (const auto& p : parameters)
        values.push_back (controller->getParamNormalized (p.id));

    return values;
}

// takeProblems clears the handler's list, so each problem is reported once even if this runs again
// in the destructor.
void PluginInstance::reportHandlerProblems()
{
    for (const auto& problem : handler.takeProblems())
        report::fail ("component handler: " + problem);
}
