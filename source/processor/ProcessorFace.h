#pragma once

#include "processor/AlertPresenter.h"
#include "vocabulary/Schema.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

#include <initializer_list>
#include <optional>
#include <utility>

/** How far the making of the application bank's instruments has come: `made` of `total` presets
    (presets without an instrument not counted); both 0 while none are being made. */
struct BankLoadProgress
{
    int made = 0, total = 0;

    bool isLoading() const noexcept { return made < total; }
    bool operator== (const BankLoadProgress& other) const noexcept { return made == other.made && total == other.total; }
    bool operator!= (const BankLoadProgress& other) const noexcept { return ! operator== (other); }
};

/** What the views see of the processor: its state tree and undo manager, the node they edit, the names
    of the hosted plug-in's parameters, the known plug-ins, a way to post the requests of
    ProcessorMessages.h, and usage events. The processor implements it; views hold a reference to it and
    nothing more of the processor, so they can never reach its graph, devices or threads.

    Message thread only. */
class ProcessorFace
{
public:
    virtual ~ProcessorFace() = default;

    /** The command the processor sends its editor (Component::handleCommandMessage) when a whole
        bank has been put in place and the editor's view must start over. */
    static constexpr int resetViewCommandId = 0x52455654;

    /** The state tree, rooted at TESSEL. */
    virtual juce::ValueTree getStateRoot() const = 0;

    /** The one undo manager of every view. */
    virtual juce::UndoManager& getUndoManager() = 0;

    /** The node the header bar and the function grid edit: the selected application preset, or while a
        ring is being edited its selected stored preset or output-module node. Invalid when none. */
    virtual juce::ValueTree getCurrentPreset() const = 0;

    /** The bank the preset commands step through. */
    virtual juce::ValueTree getPresetBank() const = 0;

    /** The parameter names of the current preset's plug-in; nothing when it hosts none. */
    virtual std::optional<juce::StringArray> getPluginParameters() const = 0;

    /** A sentence for the header bar when the current preset names a plug-in that is not loaded for a
        reason the user can mend (no audio device runs: the plug-ins are loaded while one does); empty
        when there is nothing to say. */
    virtual juce::String getPluginNotice() const { return {}; }

    /** Broadcasts when the header bar and the function grid must be rebuilt. */
    virtual juce::ChangeBroadcaster& getRebuildBroadcaster() = 0;

    /** The known plug-ins, the built-in instruments among them; broadcasts when they change. */
    virtual juce::KnownPluginList& getKnownPlugins() = 0;

    /** How far the making of the bank's instruments has come (a big bank's take a while). */
    virtual BankLoadProgress getBankLoadProgress() const = 0;

    /** Broadcasts when getBankLoadProgress changes. */
    virtual juce::ChangeBroadcaster& getBankLoadBroadcaster() = 0;

    /** Hands one of the requests of ProcessorMessages.h (or the processor's own preset messages) to the
        processor, which handles it on a later turn of the message loop. Takes ownership. */
    virtual void post (juce::Message* request) = 0;

    /** Where the views' questions and warnings go: alert windows, or a recorder in tests. */
    virtual AlertPresenter& getAlertPresenter() = 0;

    /** A usage event; nothing while the user has not agreed to usage statistics. */
    virtual void logAnalyticsEvent (const juce::Identifier& name,
                                    std::initializer_list<std::pair<juce::String, juce::String>> parameters,
                                    AnalyticsEventType type) const = 0;
};
