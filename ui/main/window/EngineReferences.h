#pragma once

#include <atomic>

class MultiEQ;
class SamplePlayer;
class SideChainCompressor;
class _Vorlune2AudioProcessor;

/** The parts of the sound engine that the window's panels use directly, beside the plug-in state:
    the sample field follows the sample player's read position, the reduction meter the oscillator
    ducker, the equaliser page draws and edits the equaliser, and the sequencer editor's "Lock"
    switch sets the processor's sequencer lock. The editor hands them to the window when it builds
    it; the window hands each panel its part.

    Any of them may be null (a window built on a plug-in state alone): the panel that needs it then
    leaves that out (no play line, a resting reduction meter, an empty equaliser grid, a lock kept
    in the plug-in state only). The parts outlive every window: the processor owns them.

    Threads: made and handed over on the message thread; each part keeps its own thread rules.
*/
struct EngineReferences
{
    /** The parts of the product processor's engine. [message thread] */
    static EngineReferences of (_Vorlune2AudioProcessor& processor);

    SamplePlayer* samplePlayer = nullptr;
    const SideChainCompressor* oscillatorDucker = nullptr;
    MultiEQ* equaliser = nullptr;
    std::atomic<bool>* sequencerLocked = nullptr;
};
