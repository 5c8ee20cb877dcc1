#pragma once

#include "model/Ring.h"
#include "vocabulary/Schema.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace MainViews
{
/** An input filter for text editors of names the ring stores: the text never grows beyond 16 bytes of
    UTF-8, and a character that does not fit whole is refused (so "é" counts two, and a 16-character
    name of plain letters still fits). */
class RingTextFilter final : public juce::TextEditor::InputFilter
{
public:
    juce::String filterNewText (juce::TextEditor& editor, const juce::String& newInput) override
    {
        const auto selected = editor.getHighlightedText();
        auto room = Schema::ringNameMaxBytes - (Model::utf8Length (editor.getText()) - Model::utf8Length (selected));
        juce::String accepted;

        for (auto p = newInput.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto character = *p;

            if (character == '\n' || character == '\r')
                continue;

            const auto bytes = (int) juce::CharPointer_UTF8::getBytesRequiredFor (character);

            if (bytes > room)
                break;

            accepted += juce::String::charToString (character);
            room -= bytes;
        }

        return accepted;
    }
};
} // namespace MainViews
