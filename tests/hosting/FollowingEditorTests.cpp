// A ring moves a parameter of the hosted plug-in: whatever editor the plug-in window shows (the generic
// one, or the plug-in's own LV2 editor) follows, as it does when the user moves the parameter there.
// A function armed for learning meanwhile learns nothing from the ring's writes: it waits for the user.

#include "HostingFixture.h"

#include "SlotAcknowledgement.h"

#include <dlfcn.h>

namespace
{
using namespace tessel::test;

juce::File listeningBundle() { return juce::File (TESSEL_LISTENING_BUNDLE); }

/** The hosting home with the listening instrument installed beside the faulty ones and known too. */
class FollowingEditors : public HostingTest
{
protected:
    void SetUp() override
    {
        HostingTest::SetUp();
        ASSERT_FALSE (HasFatalFailure());

        const auto installed = home.getChildFile (".lv2/TesselListening.lv2");
        ASSERT_TRUE (listeningBundle().copyDirectoryTo (installed));

        juce::LV2PluginFormat format;
        juce::KnownPluginList list;
        juce::OwnedArray<juce::PluginDescription> found;
        list.scanAndAddFile ("http://corvel.invalid/plugins/tessel-listening", true, found, format);
        ASSERT_EQ (found.size(), 1);
        listening = *found[0];

        auto first = std::make_unique<TesselAudioProcessor>();
        first->knownPluginList.addType (listening);
        pumpUntil ([&] { return first->getProperties().getValue ("pluginList").contains ("tessel-listening"); });
        first->getProperties().saveIfNeeded();

        editorLibrary = installed.getChildFile ("tessel_listening_ui.so");
    }

    void TearDown() override
    {
        processor.reset();
        HostingTest::TearDown();
    }

    /** Starts with the plug-in in the first preset and a function of the given type on its parameter of
        that name; motion is let through. */
    juce::ValueTree startWith (const juce::PluginDescription& plugin, const juce::String& parameterName, int type)
    {
        processor = start (makeBank ({ plugin, tambrel() }));
        preset = processor->state.getChildWithName (ID::PRESET_BANK).getChild (0);
        const auto names = processor->getPluginParameters();

        juce::ValueTree mapping (ID::MAPPING);
        mapping.setProperty (ID::id, "moved", nullptr);
        mapping.setProperty (ID::type, type, nullptr);
        mapping.setProperty (ID::parameter_id, names ? names->indexOf (parameterName) : -1, nullptr);
        mapping.setProperty (ID::parameter_name, parameterName, nullptr);
        preset.appendChild (mapping, nullptr);

        acknowledgeSlotsOfAnyRing (processor->state);
        return mapping;
    }

    void motion (float value) const
    {
        Zerra::MotionPairs payload;
        payload.push_back ({ 16, value });
        processor->handleTesselPayload (payload);
    }

    juce::AudioProcessorEditor* editor() const
    {
        auto* window = windowOf (*processor, preset);
        return window != nullptr ? window->getWindowComponent()->getEditor() : nullptr;
    }

    /** What the listening instrument's editor was told about a port: how often, and the last value. */
    std::pair<unsigned, float> portEvents (uint32_t port) const
    {
        auto* library = dlopen (editorLibrary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_NOLOAD);

        if (library == nullptr)
            return { 0u, 0.0f };

        using Query = unsigned (*) (uint32_t, float*);
        auto* query = reinterpret_cast<Query> (dlsym (library, "tessel_listening_port_events"));
        float value = 0.0f;
        const auto count = query != nullptr ? query (port, &value) : 0u;
        dlclose (library);
        return { count, value };
    }

    juce::PluginDescription listening;
    juce::File editorLibrary;
    std::unique_ptr<TesselAudioProcessor> processor;
    juce::ValueTree preset;
};

/** Records the values a parameter's listeners receive, as an editor's controls receive them. */
struct ParameterCalls final : juce::AudioProcessorParameter::Listener
{
    explicit ParameterCalls (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~ParameterCalls() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float value) override { values.push_back (value); }
    void parameterGestureChanged (int, bool) override {}

    juce::AudioProcessorParameter& parameter;
    std::vector<float> values;
};

juce::Slider* findSlider (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* slider = dynamic_cast<juce::Slider*> (child))
            return slider;

        if (auto* inner = findSlider (*child))
            return inner;
    }

    return nullptr;
}
} // namespace

TEST_F (FollowingEditors, TheGenericEditorShowsWhatTheRingSetsAndAnArmedFunctionLearnsNothingFromIt)
{
    // Its own editor fails, so its window shows the generic editor: one slider, for "Gain".
    auto mapping = startWith (fault ("no-widget"), "Gain", 19);
    auto* generic = dynamic_cast<juce::GenericAudioProcessorEditor*> (editor());
    ASSERT_NE (generic, nullptr);
    auto* slider = findSlider (*generic);
    ASSERT_NE (slider, nullptr);
    auto* parameter = processor->getPluginParam (mapping);
    ASSERT_NE (parameter, nullptr);

    juce::ValueTree armed (ID::MAPPING);
    armed.setProperty (ID::id, "armed", nullptr);
    armed.setProperty (ID::type, 16, nullptr);
    armed.setProperty (ID::speed_mapping, true, nullptr);
    preset.appendChild (armed, nullptr);

    // Each way a ring writes a parameter, the parameter starting at 0: the values its listeners hear.
    struct Case
    {
        int type;
        std::vector<std::pair<juce::Identifier, juce::var>> properties;
        float value;
        std::vector<float> heard;
    };

    const Case cases[] {
        { 16, { { ID::points, "0|0|0|0|0|0|1|1" }, { ID::curve_type, 3 } }, 0.5f, { 0.25f } }, // a movement's curve
        { 19, {}, 0.75f, { 0.75f } },                                                          // a raw value
        { 21, { { ID::button_event, "1|6" }, { ID::click_type, 2 } }, 6.0f, { 1.0f } },        // a toggle
        { 21, { { ID::button_event, "1|6" }, { ID::click_type, 1 } }, 6.0f, { 1.0f, 0.0f } },  // a trigger and its release
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("type " + juce::String (c.type));
        mapping.setProperty (ID::type, c.type, nullptr);
        for (const auto& [name, value] : c.properties)
            mapping.setProperty (name, value, nullptr);
        parameter->setValue (0.0f);

        ParameterCalls calls (*parameter);
        motion (c.value);
        EXPECT_TRUE (pumpUntil ([&] { return calls.values.size() >= c.heard.size(); }));
        EXPECT_EQ (calls.values, c.heard);
        EXPECT_FLOAT_EQ (parameter->getValue(), c.heard.back());
        EXPECT_TRUE (pumpUntil ([&] { return std::abs (slider->getValue() - (double) c.heard.back()) < 1.0e-6; }))
            << "the generic editor's slider shows " << slider->getValue();
    }

    processor->pluginHost.handlePendingReports();
    runPendingMessages();
    EXPECT_TRUE (static_cast<bool> (armed[ID::speed_mapping])) << "the ring's write is no move of the user's";
    EXPECT_FALSE (armed.hasProperty (ID::parameter_id));
}

TEST_F (FollowingEditors, ThePluginsOwnLv2EditorIsToldTheValueTheRingSets)
{
    // A tilt with a straight curve over the whole range: the ring's value is the parameter's position.
    auto mapping = startWith (listening, "Threshold", 16);
    mapping.setProperty (ID::points, "0|0|0|0|0|0|1|1", nullptr);
    mapping.setProperty (ID::curve_type, 3, nullptr);
    ASSERT_NE (editor(), nullptr);
    ASSERT_EQ (dynamic_cast<juce::GenericAudioProcessorEditor*> (editor()), nullptr) << "its own editor shows";

    const auto before = portEvents (4).first;
    motion (0.5f); // the quadratic curve gives 0.25 at its middle: -50 + 0.25 * 40 = -40
    EXPECT_TRUE (pumpUntil ([&] { return portEvents (4).first > before && std::abs (portEvents (4).second + 40.0f) < 1.0e-3f; }))
        << "the editor was told " << portEvents (4).first - before << " times, last " << portEvents (4).second;
}
