/*
 * Turns a knob's readout into a text field that looks like the label, and passes each accepted
 * edit on to onCommit. juce::Label builds the editor through createEditorComponent when editing
 * begins, and calls textWasEdited after the typed text has become the label's text.
 */
#include "EditableValueLabel.h"

juce::TextEditor* EditableValueLabel::createEditorComponent()
{
    // The editor looks like the readout it replaces: the label's font and its editing colours.
    auto* textEditor = new juce::TextEditor (juce::String());
    textEditor->setJustification (juce::Justification::centred);
    textEditor->setFont (getFont());
    textEditor->setColour (juce::TextEditor::backgroundColourId, findColour (backgroundWhenEditingColourId));
    textEditor->setColour (juce::TextEditor::textColourId, findColour (textWhenEditingColourId));
    textEditor->setColour (juce::TextEditor::outlineColourId, findColour (outlineWhenEditingColourId));
    textEditor->setColour (juce::TextEditor::focusedOutlineColourId, findColour (outlineWhenEditingColourId));
    return textEditor;
}

// The label's own text already holds the edit here; with onCommit unset the typed value goes
// nowhere.
void EditableValueLabel::textWasEdited()
{
    if (onCommit != nullptr)
        onCommit (getText());
}
