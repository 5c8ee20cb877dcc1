#include "InstrumentTestSupport.h"

#include "TestSupport.h"
#include "instruments/TambrelProcessor.h"
#include "instruments/VeloraProcessor.h"

using tessel::test::OfflineInstrument;

namespace
{
/** A file logger made current for one test, so that the test can read the lines written. */
struct CapturedLog
{
    CapturedLog()
        : logger (file.getFile(), {}, 0)
    {
        juce::Logger::setCurrentLogger (&logger);
    }
    ~CapturedLog() { juce::Logger::setCurrentLogger (nullptr); }
    juce::String text() const { return file.getFile().loadFileAsString(); }

    juce::TemporaryFile file;
    juce::FileLogger logger;
};

juce::StringArray parameterNames (const juce::AudioProcessor& processor)
{
    juce::StringArray names;
    for (auto* p : processor.getParameters())
        names.add (p->getName (256));
    return names;
}

juce::MidiBuffer chord (std::initializer_list<int> notes)
{
    juce::MidiBuffer midi;
    for (auto n : notes)
        midi.addEvent (juce::MidiMessage::noteOn (1, n, (juce::uint8) 127), 0);
    return midi;
}
} // namespace

TEST (InternalFormat, CreatesBothInstrumentsByTheirExactNames)
{
    const struct
    {
        const char* name;
        const char* identifier;
        juce::StringArray parameters;
    } cases[] {
        { "Velora",
          "Internal-Velora-77d77619-9882d241",
          { "Arp - Mode",
            "Arp - Range",
            "Arp - Rate",
            "Arp - On/Off",
            "Sound Engine",
            "Harmonics",
            "Timbre",
            "Morph",
            "Pitch Bend",
            "Filter - Cutoff",
            "Filter - Resonance",
            "Filter - Drive",
            "Reverb - Send",
            "Reverb - Size",
            "Reverb - Decay",
            "Reveb - Diffusion",
            "Reverb - Mod Speed",
            "Reverb - Mod Depth",
            "Reverb - Freeze",
            "Attack",
            "Decay",
            "Sustain",
            "Release" } },
        { "Tambrel",
          "Internal-Tambrel-e0b9c2a3-73fcc77",
          { "Drum #1", "Drum #2", "Select Drum #1", "Select Drum #2", "Filter - Cutoff", "Filter - Resonance",
            "Filter - Drive", "Reverb - Send", "Reverb - Size", "Reverb - Decay", "Reveb - Diffusion",
            "Reverb - Mod Speed", "Reverb - Mod Depth", "Reverb - Freeze" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        OfflineInstrument made (c.name);
        ASSERT_NE (made.instance, nullptr);
        EXPECT_EQ (made.instance->getName(), c.name);
        EXPECT_EQ (made.instance->getPluginDescription().createIdentifierString(), c.identifier);
        EXPECT_EQ (parameterNames (*made.instance), c.parameters);
        EXPECT_EQ (made.instance->getTotalNumOutputChannels(), 2);
        EXPECT_EQ (made.instance->getTotalNumInputChannels(), 0);
    }

    // A successful creation comes without an error text.
    for (const auto* name : { "Velora", "Tambrel" })
    {
        juce::String error;
        EXPECT_NE (InternalPluginFormat().createInstanceFromDescription (
                       InternalPlugin::getPluginDescription (name, true, true, juce::AudioChannelSet::stereo()),
                       48000.0, 512, error),
                   nullptr);
        EXPECT_EQ (error, "") << name;
    }

    EXPECT_TRUE (OfflineInstrument ("Velora").instance->hasEditor());
    EXPECT_FALSE (OfflineInstrument ("Tambrel").instance->hasEditor());

    // Names are compared exactly; anything else gives no instance and the format's error text.
    InternalPluginFormat format;
    for (const auto* name : { "tambrel", "VELORA", "Other" })
    {
        juce::String error;
        EXPECT_EQ (format.createInstanceFromDescription (
                       InternalPlugin::getPluginDescription (name, true, true, juce::AudioChannelSet::stereo()),
                       48000.0, 512, error),
                   nullptr);
        EXPECT_EQ (error, "Invalid internal filter name") << name;
    }
}

TEST (Velora, PlaysTheNoteItIsGivenAndIsSilentWithout)
{
    OfflineInstrument velora ("Velora");
    EXPECT_EQ (OfflineInstrument::rms (velora.render (0.2)), 0.0f) << "no MIDI, no sound";

    const auto sound =
        velora.render (1.0, { { 0, OfflineInstrument::note (69) }, { 60, OfflineInstrument::note (69, false) } });
    EXPECT_GT (OfflineInstrument::rms (sound, 4800, 24000), 0.005f);
    EXPECT_NEAR (OfflineInstrument::pitch (sound, 9600, 4096), 440.0, 440.0 * 0.02);
    EXPECT_LT (OfflineInstrument::rms (sound, 40000, 48000), 1.0e-3f) << "the release has ended";
    EXPECT_TRUE (velora.allFinite);
    EXPECT_LT (velora.peak, 1.0f);

    velora.set ("Pitch Bend", 48.0f);
    const auto bent = velora.render (0.5, { { 0, OfflineInstrument::note (57) } });
    EXPECT_GT (OfflineInstrument::pitch (bent, 9600, 4096), 220.0 * 1.05) << "pitch bend raises the note";
}

TEST (Velora, EveryEngineStaysBoundedAndFiniteAtFullDriveResonanceAndReverb)
{
    for (int engine = 0; engine < 6; ++engine)
    {
        SCOPED_TRACE (engine);
        OfflineInstrument velora ("Velora");
        for (const auto& [name, value] : { std::pair { "Sound Engine", (float) engine },
                                           { "Filter - Drive", 1.0f },
                                           { "Filter - Resonance", 1.0f },
                                           { "Reverb - Send", 1.0f },
                                           { "Reverb - Decay", 0.9999f },
                                           { "Harmonics", 1.0f },
                                           { "Timbre", 1.0f },
                                           { "Morph", 1.0f },
                                           { "Pitch Bend", 48.0f } })
            velora.set (name, value);

        const auto sound = velora.render (1.0, { { 0, chord ({ 24, 36, 48, 60, 72, 84, 96, 108 }) } });
        EXPECT_TRUE (velora.allFinite);
        EXPECT_LT (velora.peak, 1.0f);
        EXPECT_GT (OfflineInstrument::rms (sound), 0.01f);
    }
}

TEST (Velora, DriveFilterAndReverbShapeTheSound)
{
    const auto play = [] (std::initializer_list<std::pair<const char*, float>> settings)
    {
        OfflineInstrument velora ("Velora");
        for (const auto& [name, value] : settings)
            velora.set (name, value);
        return velora.render (1.5,
                              { { 0, OfflineInstrument::note (81) }, { 20, OfflineInstrument::note (81, false) } });
    };

    const auto plain = play ({});
    const auto dark = play ({ { "Filter - Cutoff", 0.05f } });
    const auto thin = play ({ { "Filter - Cutoff", 0.95f } });
    const auto wet = play ({ { "Reverb - Send", 1.0f }, { "Reverb - Decay", 0.9f } });
    const auto silent = play ({ { "Filter - Drive", 0.0f } });

    const auto level = [] (const std::vector<float>& s) { return OfflineInstrument::rms (s, 2400, 9600); };
    EXPECT_LT (level (dark), 0.5f * level (plain)) << "the low-pass half of the cutoff";
    EXPECT_LT (level (thin), level (plain)) << "the high-pass half of the cutoff";
    EXPECT_EQ (OfflineInstrument::rms (silent), 0.0f) << "no drive, no sound";

    const auto tail = [] (const std::vector<float>& s)
    { return OfflineInstrument::rms (s, 20 * 512 + 9600, 20 * 512 + 24000); };
    EXPECT_GT (tail (wet), 10.0f * tail (plain) + 1.0e-4f) << "the reverb rings on after the note";
}

TEST (Velora, ArpeggiatorStartsItsFirstStepAfterOneStepLength)
{
    OfflineInstrument velora ("Velora");
    velora.set ("Arp - On/Off", 1.0f);
    const auto sound = velora.render (0.5, { { 0, OfflineInstrument::note (60) } });

    // Rate 0.1 at 48 kHz: one step is 12000 samples; the held note itself does not sound.
    EXPECT_EQ (OfflineInstrument::rms (sound, 0, 12000), 0.0f);
    EXPECT_GT (OfflineInstrument::rms (sound, 12000, 20000), 0.01f);
    EXPECT_NEAR (OfflineInstrument::pitch (sound, 14000, 4096), 261.6, 261.6 * 0.02);

    // With range 1 the second pass is an octave up.
    velora.set ("Arp - Rate", 1.0f); // steps of 1200 samples
    const auto faster = velora.render (0.2);
    EXPECT_GT (OfflineInstrument::rms (faster), 0.003f);
}

TEST (Instruments, StateRoundTripsExactlyAndBadBytesAreRefusedWithALogLine)
{
    for (const auto* name : { "Velora", "Tambrel" })
    {
        SCOPED_TRACE (name);
        CapturedLog log;
        OfflineInstrument source (name), target (name);

        auto& parameters = source.instance->getParameters();
        for (int i = 0; i < parameters.size(); ++i)
            parameters[i]->setValueNotifyingHost (std::fmod (0.137f * (float) (i + 3), 1.0f));

        juce::MemoryBlock saved;
        source.instance->getStateInformation (saved);
        const auto tree = juce::ValueTree::readFromData (saved.getData(), saved.getSize());
        EXPECT_EQ (tree.getType().toString(), name);
        EXPECT_EQ (tree.getNumChildren(), parameters.size());

        target.instance->setStateInformation (saved.getData(), (int) saved.getSize());
        const auto plain = [] (juce::AudioProcessorParameter* p)
        {
            if (auto* flag = dynamic_cast<juce::AudioParameterBool*> (p))
                return flag->get() ? 1.0f : 0.0f;
            return dynamic_cast<juce::RangedAudioParameter*> (p)->convertFrom0to1 (p->getValue());
        };
        for (int i = 0; i < parameters.size(); ++i)
            EXPECT_EQ (plain (target.instance->getParameters()[i]), plain (parameters[i])) << i;

        // Bytes that are not a whole tree, and a tree whose value is not a finite number.
        auto nan = tree.createCopy();
        nan.getChild (1).setProperty ("value", std::numeric_limits<double>::quiet_NaN(), nullptr);
        juce::MemoryOutputStream nanBytes;
        nan.writeToStream (nanBytes);

        // The framework finds a parameter's child by its id whatever the child's type is called.
        auto renamed = tree.createCopy();
        auto stray = renamed.getChild (1).createCopy();
        renamed.removeChild (1, nullptr);
        juce::ValueTree strayChild ("SETTING");
        strayChild.copyPropertiesFrom (stray, nullptr);
        strayChild.setProperty ("value", std::numeric_limits<double>::quiet_NaN(), nullptr);
        renamed.addChild (strayChild, 1, nullptr);
        juce::MemoryOutputStream renamedBytes;
        renamed.writeToStream (renamedBytes);

        // A whole tree whose root is not this instrument's (the other instrument's state).
        juce::MemoryBlock otherRoot;
        OfflineInstrument (juce::String (name) == "Velora" ? "Tambrel" : "Velora").instance->getStateInformation (otherRoot);

        const std::vector<juce::MemoryBlock> bad { juce::MemoryBlock ("garbage", 7),
                                                   juce::MemoryBlock (saved.getData(), saved.getSize() - 3),
                                                   nanBytes.getMemoryBlock(), renamedBytes.getMemoryBlock(),
                                                   juce::MemoryBlock(), otherRoot };
        for (const auto& bytes : bad)
        {
            OfflineInstrument fresh (name);
            fresh.instance->setStateInformation (bytes.getData(), (int) bytes.getSize());
            EXPECT_EQ (fresh.instance->getParameters()[1]->getValue(),
                       fresh.instance->getParameters()[1]->getDefaultValue());
        }

        EXPECT_TRUE (log.text().contains (juce::String (name) + ": saved state refused, the saved state is damaged"));
        EXPECT_TRUE (log.text().contains (juce::String (name) + ": saved state refused, the saved state is empty"));
        EXPECT_TRUE (log.text().contains ("not a finite number"));
        EXPECT_TRUE (log.text().contains (juce::String (name) + ": saved state refused, its root is not " + name));

        // The refused state is not carried into later saves.
        juce::MemoryBlock afterRefusal;
        OfflineInstrument fresh (name);
        fresh.instance->setStateInformation (otherRoot.getData(), (int) otherRoot.getSize());
        fresh.instance->getStateInformation (afterRefusal);
        EXPECT_EQ (juce::ValueTree::readFromData (afterRefusal.getData(), afterRefusal.getSize()).getType().toString(),
                   name);
    }
}

TEST (Tambrel, PadsPlayTheSelectedSoundAndHostMidiDoesNot)
{
    OfflineInstrument tambrel ("Tambrel");
    EXPECT_EQ (OfflineInstrument::rms (tambrel.render (0.2, { { 0, OfflineInstrument::note (36) } })), 0.0f)
        << "MIDI from the host plays nothing";

    std::vector<double> brightness;
    for (const auto select : { 0.5f, 1.5f, 2.99f })
    {
        SCOPED_TRACE (select);
        tambrel.set ("Select Drum #1", select);
        tambrel.set ("Drum #1", 1.0f);
        const auto hit = tambrel.render (0.3);
        tambrel.set ("Drum #1", 0.0f);
        tambrel.render (1.2); // the sample and its release end

        EXPECT_GT (OfflineInstrument::rms (hit, 0, 4800), 0.02f);
        brightness.push_back (OfflineInstrument::crossingRate (hit, 0, 4800));
    }

    // Kick, snare, closed hi-hat: each brighter than the one before.
    EXPECT_LT (brightness[0], brightness[1]);
    EXPECT_LT (brightness[1], brightness[2]);
    EXPECT_TRUE (tambrel.allFinite);
    EXPECT_LT (tambrel.peak, 1.0f);

    // Pad 2 with its own selector, and a softer hit is quieter.
    tambrel.set ("Drum #2", 1.0f);
    const auto loud = OfflineInstrument::rms (tambrel.render (0.1), 0, 2400);
    tambrel.set ("Drum #2", 0.0f);
    tambrel.render (1.5);
    tambrel.set ("Drum #2", 0.2f);
    const auto soft = OfflineInstrument::rms (tambrel.render (0.1), 0, 2400);
    EXPECT_GT (soft, 0.0f);
    EXPECT_LT (soft, 0.6f * loud);
}

TEST (Tambrel, FilterAndReverbShapeTheDrums)
{
    const auto hit = [] (std::initializer_list<std::pair<const char*, float>> settings)
    {
        OfflineInstrument tambrel ("Tambrel");
        for (const auto& [name, value] : settings)
            tambrel.set (name, value);
        tambrel.set ("Select Drum #1", 2.0f);
        tambrel.render (0.2); // the filters glide to their settings
        tambrel.set ("Drum #1", 1.0f);
        return tambrel.render (1.0);
    };

    const auto plain = hit ({});
    const auto dark = hit ({ { "Filter - Cutoff", 0.05f } });
    const auto wet = hit ({ { "Reverb - Send", 1.0f }, { "Reverb - Decay", 0.9f } });

    EXPECT_LT (OfflineInstrument::rms (dark, 0, 4800), 0.5f * OfflineInstrument::rms (plain, 0, 4800));
    EXPECT_GT (OfflineInstrument::rms (wet, 14400, 38400),
               10.0f * OfflineInstrument::rms (plain, 14400, 38400) + 1.0e-4f);
}

TEST (Tambrel, RestartDropsTheReverbTail)
{
    OfflineInstrument tambrel ("Tambrel");
    tambrel.set ("Reverb - Send", 1.0f);
    tambrel.set ("Reverb - Decay", 0.99f);
    tambrel.set ("Drum #1", 1.0f);
    tambrel.render (0.5);
    tambrel.set ("Drum #1", 0.0f);
    tambrel.render (0.5);

    tambrel.instance->prepareToPlay (OfflineInstrument::sampleRate, OfflineInstrument::blockSize);
    tambrel.instance->releaseResources();
    tambrel.instance->prepareToPlay (OfflineInstrument::sampleRate, OfflineInstrument::blockSize);
    EXPECT_EQ (OfflineInstrument::rms (tambrel.render (0.02)), 0.0f);
}

TEST (Velora, ArpeggiatorModesWalkTheHeldNotesThroughTheOctaves)
{
    const struct
    {
        float mode;
        std::vector<int> expected;
    } cases[] {
        { 0.0f, { 60, 64, 67, 72, 76, 79, 60, 64 } },
        { 1.5f, { 60, 79, 76, 72, 67, 64, 60, 79 } },
        { 2.0f, { 60, 64, 67, 72, 76, 79, 76, 72, 67, 64, 60, 64, 67 } },
        { 3.0f, { 67, 60, 64, 79, 72, 76, 67 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        OfflineInstrument velora ("Velora");
        for (const auto& [name, value] : { std::pair { "Arp - Mode", c.mode },
                                           { "Arp - Rate", 0.5f },
                                           { "Attack", 0.01f },
                                           { "Release", 0.01f },
                                           { "Arp - On/Off", 1.0f } })
            velora.set (name, value);

        // Played in the order 67, 60, 64; one step is (1 - 0.5 + 0.1) × 12000 = 7200 samples.
        juce::MidiBuffer held;
        for (const auto note : { 67, 60, 64 })
            held.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);

        const auto step = 7200;
        const auto sound = velora.render (
            (double) (step * ((int) c.expected.size() + 2)) / OfflineInstrument::sampleRate, { { 0, held } });
        std::vector<int> played;
        for (size_t k = 0; k < c.expected.size(); ++k)
        {
            const auto frequency = OfflineInstrument::pitch (sound, (size_t) step * (k + 1) + 1200, 4096);
            played.push_back (frequency > 0.0 ? (int) std::lround (69.0 + 12.0 * std::log2 (frequency / 440.0)) : -1);
        }
        EXPECT_EQ (played, c.expected);
    }
}

TEST (OutputStage, OneCutoffControlSweepsBothFiltersAndDriveFollowsItsCurve)
{
    const struct
    {
        std::vector<float> cutoffs;
        float lowPass, highPass;
    } cases[] {
        { { 0.5f }, 14000.0f, 100.0f },
        { { 1.0f }, 14000.0f, 14000.0f },
        { { 0.0f }, 100.0f, 100.0f },
        { { 0.2f, 0.8f }, 1507.0f, 3976.0f }, // the filter not addressed keeps its cutoff
    };

    for (const auto& c : cases)
    {
        OfflineInstrument velora ("Velora");
        for (const auto value : c.cutoffs)
            velora.set ("Filter - Cutoff", value);
        velora.render (0.01);

        const auto& stage = dynamic_cast<VeloraProcessor&> (*velora.instance).getOutputStage();
        EXPECT_NEAR (stage.getLowPassCutoff(), c.lowPass, 1.0f);
        EXPECT_NEAR (stage.getHighPassCutoff(), c.highPass, 1.0f);
    }

    const auto [gain, makeUp] = InstrumentOutputStage::driveGains (0.125f);
    EXPECT_NEAR (gain, 0.0615f, 1.0e-4f);
    EXPECT_NEAR (makeUp, 3.82f, 0.01f);
    EXPECT_EQ (InstrumentOutputStage::driveGains (1.0f), std::make_pair (24.0f, 1.0f));
    EXPECT_EQ (InstrumentOutputStage::driveGains (0.0f).first, 0.0f);
}
