#pragma once

#include "processor/MidiThruQueue.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

/** The audio side of the plug-in host: the graph with its audio input, audio output and MIDI input
    nodes, one node per hosted plug-in wired in parallel between them, and the audio callback that
    renders it and re-patches it after a preset change.

    Threads. Nodes are added and removed, and patches requested, on the message thread only; the audio
    thread only renders and patches. Three things cross from one to the other:
    - the patch-pending flag, an atomic the message thread sets (release) after publishing a patch plan
      and the audio thread exchanges with false (acquire);
    - the patch plan: which plug-in nodes exist, which one the current preset plays and the log line of
      the outcome. The message thread builds a new plan whenever one of these changes and publishes it
      through an atomic pointer. The audio thread reads it while it raises an "in use" flag. An old plan
      (and with it the last reference to a removed node) is deleted on the message thread only once the
      flag has been seen down after the newer plan was published (both sides use sequentially
      consistent operations, so a reader that raised the flag later reads the newer plan). The audio
      thread therefore never walks the graph's own node list, never changes a reference count and
      never deletes anything. It marks the plan it patched with the time (an atomic in the plan), and
      the message thread writes the plan's log line later (logAppliedPatches);
    - the MIDI pass-through queue (MidiThruQueue), a fixed-capacity single-producer single-consumer ring.

    Bypassed plug-in nodes are also suspended, so the graph gives them silence without calling them:
    they neither feed the audio input through to the output once per node nor cost time per block. */
class PluginGraph : private juce::Timer
{
public:
    using Node = juce::AudioProcessorGraph::Node;
    using NodeID = juce::AudioProcessorGraph::NodeID;

    PluginGraph();
    ~PluginGraph() override;

    juce::AudioProcessorGraph& getGraph() noexcept { return graph; }
    const juce::AudioProcessorGraph& getGraph() const noexcept { return graph; }
    MidiThruQueue& getThruQueue() noexcept { return thruQueue; }

    Node::Ptr getAudioInputNode() const noexcept { return audioInputNode; }
    Node::Ptr getAudioOutputNode() const noexcept { return audioOutputNode; }
    Node::Ptr getMidiInputNode() const noexcept { return midiInputNode; }
    bool hasIoNodes() const noexcept { return audioInputNode != nullptr; }
    bool isIoNode (NodeID id) const noexcept;

    /** Message thread: gives the graph the channel counts, rate and block size, prepares it and creates
        the I/O nodes that do not exist yet (audio input, audio output, MIDI input, in that order). */
    void prepare (double sampleRate, int samplesPerBlock, int numInputChannels, int numOutputChannels);

    /** Message thread: releases the graph's resources; the nodes stay. */
    void release();

    /** Message thread, while no audio device calls process: takes every node out of the graph, the I/O
        nodes too, as before the first prepare (which makes the I/O nodes again). The plug-in
        instances go once no patch plan holds them any more. */
    void clear();

    /** Message thread: adds a plug-in instance as a new node (all its buses enabled), bypassed and
        suspended until a patch makes it the current one, and wires it to the I/O nodes: audio input
        channels 0 and 1 to its inputs 0 and 1, its outputs 0 and 1 to the audio output's 0 and 1 (a
        mono plug-in's one output to both), the MIDI input to its MIDI input. Connections the plug-in
        cannot take are left out. Returns null when the graph refuses the instance or when the I/O nodes
        do not exist yet. */
    Node::Ptr addPluginNode (std::unique_ptr<juce::AudioProcessor> instance);

    /** Message thread: takes the node out of the graph; the audio thread stops touching it from the
        next audio callback on (within a batch: from the next one after the batch has closed). */
    void removePluginNode (NodeID id);

    /** Nodes added and removed while a batch is open join the audio together: the framework's graph
        works out its rendering order and prepares the new nodes once for all of them, instead of once
        per node and per connection (each pass takes time that grows with the square of the number of
        nodes). Removals are taken in when the last open batch closes, so that the audio thread stops
        touching a removed node from the next audio callback on. Additions are taken in then too, or,
        when that batch was opened with Rebuild::onNextTurn and removed nothing, on the next turn of
        the message loop (which saves a second pass when more is to come) or at the next requestPatch,
        whichever comes first: a patch always plays the node it names. Until then a new node is
        neither rendered nor in any patch plan, so the audio thread never touches a node that the
        framework's graph has not prepared yet. Message thread. */
    class Batch
    {
    public:
        enum class Rebuild
        {
            whenClosed,
            onNextTurn
        };

        explicit Batch (PluginGraph& graphToBatch, Rebuild rebuild = Rebuild::whenClosed);
        ~Batch();

    private:
        PluginGraph& owner;
        const Rebuild rebuild;
        JUCE_DECLARE_NON_COPYABLE (Batch)
    };

    /** Message thread: the next audio callback silences every channel, runs the graph once, resets it
        and un-bypasses only the node with the given id (none: every plug-in node stays bypassed). The
        line, when not empty, is logged once the patch is done, stamped with its time (logAppliedPatches).
        Requests made before the audio thread sees the flag give one patch, with the last request's node
        and line. */
    void requestPatch (NodeID current, const juce::String& logLine);

    bool isPatchPending() const noexcept { return patchPending.load (std::memory_order_acquire); }

    /** Message thread: writes the log line of every patch the audio thread has made since the last
        call, stamped with the time of the patch. (The audio thread never writes to the log itself.) */
    void logAppliedPatches();

    /** Audio thread: the whole audio callback. Patches when a patch is pending; otherwise runs the graph
        and replaces the MIDI it hands back by the messages waiting in the pass-through queue. Output
        channels beyond numInputChannels are cleared first. Denormals are flushed to zero throughout. */
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int numInputChannels) noexcept;

private:
    struct PatchPlan
    {
        std::vector<Node::Ptr> pluginNodes; // every node but the I/O nodes, in graph order
        Node* current = nullptr;
        juce::String logLine;
        std::atomic<juce::int64> appliedAt { 0 }; // set by the audio thread when it patched with this plan
    };

    void publishPlan (NodeID current, const juce::String& logLine);
    /** Has the framework's graph take in every change made so far, now. */
    void rebuildNow();
    /** The framework's graph has taken in every change: the new nodes go into the patch plans. */
    void changesTakenIn();
    void noteChange();
    juce::AudioProcessorGraph::UpdateKind updateKind() const noexcept;
    void collectRetiredPlans();
    void timerCallback() override;
    void patch (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept;

    juce::AudioProcessorGraph graph;
    Node::Ptr audioInputNode, audioOutputNode, midiInputNode;
    MidiThruQueue thruQueue;

    std::atomic<bool> patchPending { false };
    std::atomic<PatchPlan*> plan { nullptr };
    std::atomic<bool> audioThreadReadsPlan { false };
    std::vector<std::unique_ptr<PatchPlan>> plans; // message thread; the last one is the published one
    // Message thread: the batches open, and what was changed in them that the framework's graph has
    // not taken in yet (nodes added since its last pass are left out of the patch plans).
    int openBatches = 0;
    bool changesWaiting = false, removalsWaiting = false;
    std::vector<NodeID> nodesNotTakenIn;
    std::uint64_t deferredBatches = 0; // batches closed with onNextTurn

    JUCE_DECLARE_WEAK_REFERENCEABLE (PluginGraph)

    JUCE_DECLARE_NON_COPYABLE (PluginGraph)
};
