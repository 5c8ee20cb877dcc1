#pragma once

#include "TesselVersion.h"
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/** The About dialog's content: the maker's emblem, "Tessel", the version, the maker's name, the
    virtual MIDI driver version when the state tree knows it, and one row per connected ring. Built
    once from the state tree; it does not follow later changes. */
class AboutWindow final : public juce::Component
{
public:
    class ZerraDisplay;

    static constexpr int width = 300;

    /** Builds the content from the root of the processor's state tree and takes its size. */
    explicit AboutWindow (const juce::ValueTree& state);
    ~AboutWindow() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The content's height: 165, 20 more with the driver-version row, and 65 per ring row. */
    static int heightFor (bool hasDriverVersion, int numberOfRings);

    /** Opens the dialog centred on the main window; the dialog owns and deletes itself. */
    static juce::DialogWindow* launch (const juce::ValueTree& state, juce::Component* centreAround);

    int getNumberOfRingRows() const noexcept { return static_cast<int> (rings.size()); }
    juce::Rectangle<int> getEmblemBounds() const noexcept { return emblemBounds; }

private:
    struct Row
    {
        Row (const juce::String& caption, const juce::String& value);
        juce::Label caption, value;
    };

    void addRow (Row& row);

    Row version { "Version: ", Tessel::versionString };
    Row company { "Company: ", "Corvel Instruments" };
    std::unique_ptr<Row> driverVersion;
    std::unique_ptr<juce::Drawable> emblem;
    juce::Rectangle<int> emblemBounds;
    std::vector<std::unique_ptr<ZerraDisplay>> rings;
    juce::Label title { {}, "Tessel" };

    friend class ZerraDisplay;
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutWindow)
};

/** One connected ring in the About dialog: its name, firmware version and serial number. */
class AboutWindow::ZerraDisplay final : public juce::Component
{
public:
    explicit ZerraDisplay (const juce::ValueTree& ring);
    ~ZerraDisplay() override;

    void resized() override;
    void lookAndFeelChanged() override;

private:
    Row name, firmware, serial;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZerraDisplay)
};
