#include "processor/PluginGraph.h"

#include "platform/Logging.h"

#include <algorithm>

namespace
{
using IOProcessor = juce::AudioProcessorGraph::AudioGraphIOProcessor;

constexpr auto midiChannel = juce::AudioProcessorGraph::midiChannelIndex;

void setBypassParameter (juce::AudioProcessor& processor, float value) noexcept
{
    if (auto* bypass = processor.getBypassParameter())
        bypass->setValueNotifyingHost (value);
}
} // namespace

PluginGraph::PluginGraph() { publishPlan ({}, {}); }

PluginGraph::~PluginGraph() { stopTimer(); }

bool PluginGraph::isIoNode (NodeID id) const noexcept
{
    for (const auto* node : { audioInputNode.get(), audioOutputNode.get(), midiInputNode.get() })
        if (node != nullptr && node->nodeID == id)
            return true;

    return false;
}

void PluginGraph::prepare (double sampleRate, int samplesPerBlock, int numInputChannels, int numOutputChannels)
{
    graph.setPlayConfigDetails (numInputChannels, numOutputChannels, sampleRate, samplesPerBlock);
    graph.prepareToPlay (sampleRate, samplesPerBlock);

    if (openBatches == 0 && changesWaiting)
        changesTakenIn(); // the preparation has rebuilt the graph

    const auto addIoNode = [this] (Node::Ptr& node, IOProcessor::IODeviceType type)
    {
        if (node == nullptr)
            node = graph.addNode (std::make_unique<IOProcessor> (type));
    };

    addIoNode (audioInputNode, IOProcessor::audioInputNode);
    addIoNode (audioOutputNode, IOProcessor::audioOutputNode);
    addIoNode (midiInputNode, IOProcessor::midiInputNode);
}

void PluginGraph::release() { graph.releaseResources(); }

void PluginGraph::clear()
{
    jassert (openBatches == 0);

    graph.clear (juce::AudioProcessorGraph::UpdateKind::sync);
    audioInputNode = audioOutputNode = midiInputNode = nullptr;
    changesWaiting = removalsWaiting = false;
    nodesNotTakenIn.clear();
    ++deferredBatches; // a take-in posted before finds nothing to do

    // The plans published so far hold the last references to the nodes; the collection of retired
    // plans lets them go as it lets any removed node go.
    publishPlan ({}, {});
}

PluginGraph::Node::Ptr PluginGraph::addPluginNode (std::unique_ptr<juce::AudioProcessor> instance)
{
    if (instance == nullptr || ! hasIoNodes())
        return nullptr;

    instance->enableAllBuses();

    // A new node plays only once a patch has chosen it: until then it is as quiet as any other
    // preset's plug-in. Nothing renders it yet, so no lock is contended here.
    instance->suspendProcessing (true);
    setBypassParameter (*instance, 1.0f);

    auto node = graph.addNode (std::move (instance), {}, updateKind());

    if (node == nullptr)
        return nullptr;

    node->setBypassed (true);

    const auto numOutputs = node->getProcessor()->getTotalNumOutputChannels();
    const auto connect = [this] (NodeID source, int sourceChannel, NodeID destination, int destinationChannel) {
        graph.addConnection ({ { source, sourceChannel }, { destination, destinationChannel } }, updateKind());
    };

    for (int channel = 0; channel < 2; ++channel)
    {
        connect (audioInputNode->nodeID, channel, node->nodeID, channel);

        // A mono plug-in is heard on both sides.
        connect (node->nodeID, numOutputs == 1 ? 0 : channel, audioOutputNode->nodeID, channel);
    }

    connect (midiInputNode->nodeID, midiChannel, node->nodeID, midiChannel);

    if (openBatches > 0)
    {
        noteChange();
        nodesNotTakenIn.push_back (node->nodeID);
    }

    const auto* current = plans.back()->current;
    publishPlan (current != nullptr ? current->nodeID : NodeID(), plans.back()->logLine);
    return node;
}

void PluginGraph::removePluginNode (NodeID id)
{
    if (id == NodeID() || isIoNode (id))
        return;

    // Publish a plan without the node first; the node itself lives on in the older plan until the
    // audio thread can no longer be reading that one.
    auto removed = graph.removeNode (id, updateKind());

    if (openBatches > 0)
    {
        noteChange();
        removalsWaiting = true;
        nodesNotTakenIn.erase (std::remove (nodesNotTakenIn.begin(), nodesNotTakenIn.end(), id), nodesNotTakenIn.end());
    }

    const auto* current = plans.back()->current;
    publishPlan (current != nullptr && current->nodeID != id ? current->nodeID : NodeID(), plans.back()->logLine);
    juce::ignoreUnused (removed);
}

juce::AudioProcessorGraph::UpdateKind PluginGraph::updateKind() const noexcept
{
    using UpdateKind = juce::AudioProcessorGraph::UpdateKind;
    return openBatches > 0 ? UpdateKind::async : UpdateKind::sync;
}

PluginGraph::Batch::Batch (PluginGraph& graphToBatch, Rebuild rebuildToUse)
    : owner (graphToBatch)
    , rebuild (rebuildToUse)
{
    ++owner.openBatches;
}

PluginGraph::Batch::~Batch()
{
    if (--owner.openBatches > 0 || ! owner.changesWaiting)
        return;

    if (rebuild == Rebuild::whenClosed || owner.removalsWaiting)
    {
        owner.rebuildNow();
        return;
    }

    // The changes made meanwhile have asked the framework's graph for its deferred pass, which comes
    // before this call in the loop's queue; a later batch's changes wait for a later call.
    const auto batchNumber = ++owner.deferredBatches;
    juce::MessageManager::callAsync ([graph = juce::WeakReference<PluginGraph> (&owner), batchNumber]
                                     {
                                         if (graph != nullptr && graph->deferredBatches == batchNumber
                                             && graph->openBatches == 0 && graph->changesWaiting)
                                             graph->changesTakenIn();
                                     });
}

void PluginGraph::noteChange()
{
    changesWaiting = true;
    ++deferredBatches; // a call already posted finds changes it was not posted for
}

void PluginGraph::rebuildNow()
{
    // The framework's graph has no call of its own for "rebuild now"; this one changes nothing here
    // (every connection is legal) and rebuilds at once.
    graph.removeIllegalConnections (juce::AudioProcessorGraph::UpdateKind::sync);
    changesTakenIn();
}

void PluginGraph::changesTakenIn()
{
    changesWaiting = removalsWaiting = false;

    if (nodesNotTakenIn.empty())
        return;

    nodesNotTakenIn.clear();
    const auto* current = plans.back()->current;
    publishPlan (current != nullptr ? current->nodeID : NodeID(), plans.back()->logLine);
}

void PluginGraph::requestPatch (NodeID current, const juce::String& logLine)
{
    if (changesWaiting)
        rebuildNow();

    publishPlan (current, logLine);
    patchPending.store (true, std::memory_order_release);
}

void PluginGraph::publishPlan (NodeID current, const juce::String& logLine)
{
    auto next = std::make_unique<PatchPlan>();

    for (auto* node : graph.getNodes())
    {
        if (isIoNode (node->nodeID)
            || std::find (nodesNotTakenIn.begin(), nodesNotTakenIn.end(), node->nodeID) != nodesNotTakenIn.end())
            continue;

        next->pluginNodes.emplace_back (node);

        if (node->nodeID == current)
            next->current = node;
    }

    next->logLine = logLine;
    plan.store (next.get(), std::memory_order_seq_cst);
    plans.push_back (std::move (next));
    collectRetiredPlans();
}

void PluginGraph::logAppliedPatches()
{
    for (const auto& each : plans)
        if (const auto time = each->appliedAt.exchange (0); time != 0 && each->logLine.isNotEmpty())
            Logging::logMessageAt (juce::Time (time), each->logLine);
}

void PluginGraph::collectRetiredPlans()
{
    if (plans.size() > 1 && ! audioThreadReadsPlan.load (std::memory_order_seq_cst))
    {
        logAppliedPatches();
        plans.erase (plans.begin(), plans.end() - 1);
    }

    if (plans.size() > 1)
        startTimer (20);
    else
        stopTimer();
}

void PluginGraph::timerCallback() { collectRetiredPlans(); }

void PluginGraph::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, int numInputChannels) noexcept
{
    const juce::ScopedNoDenormals noDenormals;

    for (auto channel = numInputChannels; channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());

    if (patchPending.exchange (false, std::memory_order_acquire))
    {
        patch (buffer, midi);
        return;
    }

    graph.processBlock (buffer, midi);

    // The graph's own MIDI output is not passed on; the pass-through messages take its place.
    midi.clear();
    thruQueue.drain ([&midi] (const std::uint8_t* data, int size) { midi.addEvent (data, size, -1); });
}

void PluginGraph::patch (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept
{
    midi.clear();

    for (int channel = 1; channel <= 16; ++channel)
        midi.addEvent (juce::MidiMessage::allNotesOff (channel), 0);

    // The plug-ins that are still playing hear the All Notes Off before they are reset and bypassed.
    graph.processBlock (buffer, midi);

    audioThreadReadsPlan.store (true, std::memory_order_seq_cst);

    if (auto* current = plan.load (std::memory_order_seq_cst))
    {
        for (const auto& node : current->pluginNodes)
            node->getProcessor()->reset();

        for (const auto& node : current->pluginNodes)
        {
            if (node.get() == current->current)
                continue;

            auto& processor = *node->getProcessor();
            setBypassParameter (processor, 1.0f);
            node->setBypassed (true);
            processor.suspendProcessing (true);
        }

        if (auto* node = current->current)
        {
            auto& processor = *node->getProcessor();
            setBypassParameter (processor, 0.0f);
            node->setBypassed (false);
            processor.suspendProcessing (false);
        }

        current->appliedAt.store (juce::Time::currentTimeMillis());
    }

    audioThreadReadsPlan.store (false, std::memory_order_seq_cst);
}
