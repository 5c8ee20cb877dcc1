#include "ProcessorFixture.h"

using namespace tessel::test;

namespace
{
class DefaultBankPlayback : public ProcessorTest
{
protected:
    juce::AudioBuffer<float> process (juce::MidiBuffer&& midi = {})
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        buffer.clear();
        processor->processBlock (buffer, midi);
        return buffer;
    }

    static constexpr int blockSize = 512;
};
} // namespace

TEST_F (DefaultBankPlayback, EveryPresetCreatesItsInstrumentAndPlaysThroughTheProcessor)
{
    auto bank = processor->state.getChildWithName (ID::PRESET_BANK);
    processor->state.removeChild (bank, nullptr);
    bank = TesselAudioProcessor::createDefaultPresetBank();
    processor->state.addChild (bank, 0, nullptr);
    processor->prepareToPlay (48000.0, blockSize);

    const auto stored = TesselAudioProcessor::createDefaultPresetBank();
    int played = 0, restored = 0;

    for (const auto& preset : bank)
    {
        const auto plugin = preset.getChildWithName (ID::PLUGIN);
        const auto state =
            stored.getChildWithProperty (ID::id, preset[ID::id]).getChildWithName (ID::PLUGIN)[ID::state].toString();
        SCOPED_TRACE (preset[ID::custom_preset_name].toString().toStdString());
        bank.setProperty (ID::selected_id, preset[ID::id], nullptr);
        process();

        if (! plugin.isValid())
            continue;

        // A bank's instruments are made a slice per turn of the loop; the one made after its preset was
        // chosen comes with a patch of its own, which takes the next block.
        ASSERT_TRUE (pumpUntil ([&] { return processor->findNode (preset) != nullptr; }));
        process();
        auto* instance = processor->findNode (preset)->getProcessor();
        EXPECT_EQ (instance->getName(), plugin[ID::name].toString());

        // Each mapping drives the parameter it names.
        for (const auto& mapping : preset)
        {
            if (mapping.hasProperty (ID::parameter_id))
            {
                EXPECT_EQ (instance->getParameters()[(int) mapping[ID::parameter_id]]->getName (256),
                           mapping[ID::parameter_name].toString());
            }
        }

        // The preset's stored sound is what the instrument now holds.
        if (state.isNotEmpty())
        {
            juce::MemoryBlock bytes;
            ASSERT_TRUE (bytes.fromBase64Encoding (state));
            const auto tree = juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());
            ASSERT_EQ (tree.getNumChildren(), instance->getParameters().size());

            for (int i = 0; i < tree.getNumChildren(); ++i)
            {
                auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (instance->getParameters()[i]);
                EXPECT_EQ (parameter->paramID, tree.getChild (i)["id"].toString());
                const auto expected =
                    parameter->getNormalisableRange().snapToLegalValue ((float) tree.getChild (i)["value"]);
                EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getValue()), expected, 1.0e-5f)
                    << parameter->paramID;
            }
            ++restored;
        }

        float peak = 0.0f;
        if (plugin[ID::name] == "Velora")
        {
            juce::MidiBuffer note;
            note.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
            process (std::move (note));
        }
        else
        {
            instance->getParameters()[0]->setValueNotifyingHost (1.0f); // the first pad
        }

        for (int block = 0; block < 40; ++block)
        {
            const auto buffer = process();
            peak = std::max (peak, buffer.getMagnitude (0, 0, blockSize));
            for (int i = 0; i < blockSize; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)));
        }

        EXPECT_GT (peak, 0.001f);
        EXPECT_LT (peak, 1.0f);
        ++played;

        juce::MidiBuffer off;
        off.addEvent (juce::MidiMessage::allNotesOff (1), 0);
        process (std::move (off));
    }

    EXPECT_EQ (played, 13);
    EXPECT_EQ (restored, 9);
    EXPECT_TRUE (alerts->warnings.empty());
    EXPECT_FALSE (logText().contains ("Error creating filter"));
    EXPECT_FALSE (logText().contains ("Failed to restore plugin state")) << "presets without a stored state start quietly";
}
