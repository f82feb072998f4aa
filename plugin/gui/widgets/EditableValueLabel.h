#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A knob's value readout, which also accepts typed values. */
class EditableValueLabel : public juce::Label
{
public:
    EditableValueLabel() : juce::Label ({}, {}) {}

    /** Called with the text just entered. */
    std::function<void (const juce::String&)> onCommit;

protected:
    juce::TextEditor* createEditorComponent() override;
    void textWasEdited() override;
};
