#include "instruments/InstrumentEditors.h"
#include "instruments/VeloraProcessor.h"

#include <gtest/gtest.h>

namespace
{
struct OwnEditor : juce::AudioProcessorEditor
{
    explicit OwnEditor (juce::AudioProcessor& instrument)
        : juce::AudioProcessorEditor (instrument)
    {
    }
};
} // namespace

TEST (InstrumentEditors, SynthesizerShowsItsRegisteredEditorAndOtherwiseTheGenericOne)
{
    VeloraProcessor velora { VeloraProcessor::getPluginDescription() };
    const auto factory = [] (juce::AudioProcessor& instrument) { return std::make_unique<OwnEditor> (instrument); };

    struct Case
    {
        std::function<void()> registration;
        bool own;
        const char* what;
    };

    const Case cases[] {
        { [] {}, false, "nothing registered" },
        { [&] { InstrumentEditors::setFactory ("Tambrel", factory); }, false, "another instrument's factory" },
        { [&] { InstrumentEditors::setFactory ("Velora", factory); }, true, "its own factory" },
        { [] { InstrumentEditors::setFactory ("Velora", [] (juce::AudioProcessor&) { return nullptr; }); }, false,
          "a factory that makes none" },
        { [] { InstrumentEditors::setFactory ("Velora", {}); }, false, "the factory removed" },
    };

    for (const auto& c : cases)
    {
        c.registration();
        const std::unique_ptr<juce::AudioProcessorEditor> editor (velora.createEditor());
        ASSERT_NE (editor, nullptr) << c.what;
        EXPECT_EQ (dynamic_cast<OwnEditor*> (editor.get()) != nullptr, c.own) << c.what;
        EXPECT_EQ (dynamic_cast<juce::GenericAudioProcessorEditor*> (editor.get()) != nullptr, ! c.own) << c.what;
    }

    InstrumentEditors::setFactory ("Tambrel", {});
}
