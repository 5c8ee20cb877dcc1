#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace Model
{
/** The undo manager of the state tree, which also carries the model's word to the user when it
    refuses an edit: a preset that would be the thirteenth of a ring's stored bank is not added, and
    the reason goes to onRefused, whether the edit is made now or comes back by an undo or a redo.
    Message thread only. */
class EditHistory : public juce::UndoManager
{
public:
    using juce::UndoManager::UndoManager;

    /** Told every refusal: a title and a sentence for the user. */
    std::function<void (const juce::String& title, const juce::String& message)> onRefused;
};

/** Hands a refusal to the edit history behind the undo manager given; nothing when there is none (the
    caller learns of the refusal from what it is returned). */
void tellRefusal (juce::UndoManager* undoManager, const juce::String& title, const juce::String& message);
} // namespace Model
