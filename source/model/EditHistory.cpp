#include "model/EditHistory.h"

namespace Model
{
void tellRefusal (juce::UndoManager* undoManager, const juce::String& title, const juce::String& message)
{
    if (auto* history = dynamic_cast<EditHistory*> (undoManager); history != nullptr && history->onRefused)
        history->onRefused (title, message);
}
} // namespace Model
