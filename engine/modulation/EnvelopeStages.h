#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

namespace quillon
{

class BPMAndTimeSignature;

/** A breakpoint envelope: per point a segment time, a level, a curve type and a curve, plus loop and
    sustain settings. The plug-in state owns the product's four ("mEnState", "mEnv1", "mEnv2",
    "pSlideState"); the editor and the parameter callbacks write the lists and switches directly and
    then call sendChangeMessage(); ModulationEnvelope plays it.

    [audio thread] The player reads the model and writes currentPoint, playPosition and level for
    the display.
    [any thread] Edits: the editor's single-value writes on the message thread without a lock; the
    parameter callbacks (any thread) and state loads under the processor's callback lock. The
    lists keep room for maxPoints entries from construction and never grow past it, so adding or
    removing a point never moves their storage under a running player; loads from a state run
    with block processing held off.
*/
class EnvelopeStages
{
public:
    /** Observers of the model (the envelope editor). [any thread] Told on the thread that edits the
        model: the message thread for the editor, whichever thread sets "pSlideTime" or
        "pSlideCur" for the voice's slide (the audio thread under host automation). */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** envelopeName is the envelope's name. */
        virtual void envelopeChanged (const juce::String& envelopeName) = 0;
    };

    //==============================================================================
    /** Most entries a list holds; points beyond it are refused. */
    static constexpr int maxPoints = 152;

    /** Fewest points an element must hold to be loaded (the one-shot player reads two). */
    static constexpr int minPoints = 2;

    using FloatList = juce::Array<float, juce::DummyCriticalSection, maxPoints>;
    using IntList = juce::Array<int, juce::DummyCriticalSection, maxPoints>;

    /** Default shapes a constructor can apply. */
    enum Shape
    {
        adsrShape = 1, ///< attack, hold at point 2 until release, release
        slideShape = 3 ///< one falling segment, no loop, no release
    };

    /** Builds the model with envelopeName as its state key, then applies the default shape
        (1 or 3; any other value leaves the lists empty). */
    EnvelopeStages (const juce::String& envelopeName, int shape);

    ~EnvelopeStages();

    //==============================================================================
    /** Appends a point: time in time units (0 or more), level 0..1, curve type 0, curve 0.5.
        No notification. Ignored when the lists are full. */
    void addPoint (float time, float level);

    /** Inserts a point at index (0..number of points) and moves the loop indices behind it; -1 only
        notifies. Notifies the listeners. Ignored (but notified) when full or out of range. */
    void insertPoint (int index, float time, float level);

    /** Removes point index and moves the loop indices; -1 only notifies. Notifies the listeners. */
    void deletePoint (int index);

    /** times[0] + ... + times[loopStart] in time units; 0 when loopStart < 0. */
    float getTimeToLoopStart() const noexcept;

    /** Points the players may use: the shorter of times and amps. */
    int getNumPoints() const noexcept { return juce::jmin (times.size(), amps.size()); }

    //==============================================================================
    /** The four values the attack, decay, sustain and release knobs and parameters edit. */
    enum class AdsrValue
    {
        attackTime,   ///< times[1]
        decayTime,    ///< times[2]
        sustainLevel, ///< amps[2]
        releaseTime   ///< times[3]
    };

    /** The point whose time or level an ADSR value is: 1, 2, 2 or 3. */
    static int getAdsrPoint (AdsrValue which) noexcept;

    /** Writes one ADSR value in place: a time in time units (below 0 becomes 0) or a level (clamped
        to 0..1). The lists never grow: an envelope without that point (in times and amps alike)
        keeps its shape and false is answered, as it is for a value that is not finite. Counts as an
        edit (getEditCount) but tells no listener. [any thread] No allocation; the caller keeps a
        concurrent load or point insertion out (the callback lock). */
    bool setAdsrValue (AdsrValue which, float value) noexcept;

    /** The ADSR value, or 0 when the envelope lacks its point. */
    float getAdsrValue (AdsrValue which) const noexcept;

    /** [any thread] Rises with every notification and every setAdsrValue(): a display polls it on
        its timer to repaint after edits made on other threads. */
    juce::uint32 getEditCount() const noexcept { return editCount.load (std::memory_order_relaxed); }

    //==============================================================================
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** Every listener's envelopeChanged (name), last registered first; counts as an edit. */
    void sendChangeMessage();

    //==============================================================================
    /** A new element tagged with the name: "LoopStart", "LoopEnd", "SustainOn", "Polarity", "Mode",
        "Grid", "Trigger", "PresetName", "times", "amps", "curveTypes", "curves", "Source". */
    std::unique_ptr<juce::XmlElement> createXml() const;

    /** Applies an element written by createXml(). The element is checked whole before anything
        changes: 2 to maxPoints points, times and amps of equal length, curves and curve types with
        one entry per point (or one more), every number finite, times not negative, loop start and
        loop end between -1 and the last point. Levels outside 0..1 are clamped. An element that fails
        any check leaves the envelope as it was, tells no one and returns false. On success the mode
        sets the switches (0 none; 1 sustain loop; 2 sustain loop and release; 3 release and hold)
        and the listeners are told. */
    bool loadFromXml (const juce::XmlElement& element);

    //==============================================================================
    /** [audio thread] Written by the player: the point being played, -1 after the end. */
    std::atomic<int> currentPoint { 0 };

    /** State key and element tag. */
    juce::String name;

    /** [audio thread] Written by the player: time units since the current segment started. */
    std::atomic<float> playPosition { 0.0f };

    /** [audio thread] Written by the player: the loop-start level at a loop jump, 0 at the end. */
    std::atomic<float> level { 0.0f };

    /** A note release makes the player jump to the loop-end point. */
    bool releaseEnabled = true;

    /** Without a release, the player holds the loop-end level. */
    bool holdAtLoopEnd = true;

    /** "Mode", 0..3: sets the three switches when loaded. */
    int mode = 3;

    /** "Polarity": 0 output as is, 1 level - 1, 2 2 x level - 1. */
    int polarity = 0;

    /** "Grid", "Trigger", "Source": saved and restored only. */
    int grid = 0;
    int trigger = 1;
    int source = 0;

    /** "PresetName". */
    juce::String presetName { "Default" };

    /** Each segment starts at its point's level; false: at the player's present output. */
    bool startFromPointLevels = true;

    /** The one-shot player starts from its present output instead of the first level. */
    bool continueFromCurrentValue = false;

    /** Loop points, -1 (none) to the last point. */
    int loopStart = 3;
    int loopEnd = 3;

    /** Sample rate in Hz the player was given. */
    double sampleRate = 44100.0;

    /** The default shape applied at construction. */
    int shapeType = 0;

    /** "SustainOn": loop between loop start and loop end while the note is held. */
    bool sustainLoop = false;

    /** times[i]: duration of the segment that ends at point i (times[0]: offset of the first point),
        in time units (the multi-stage player: 60 / tempo x denominator seconds; one-shot: seconds). */
    FloatList times;

    /** amps[i]: level of point i, 0..1. */
    FloatList amps;

    /** Kept and saved for the editor; the players do not use them. */
    IntList curveTypes;

    /** curves[i]: tension of the segment that starts at point i, 0..1 (0.5 straight). */
    FloatList curves;

    /** The tempo model the editor shows times against (not owned; may be null). */
    BPMAndTimeSignature* tempo = nullptr;

private:
    void applyShape (int shape);
    void clearLists();

    juce::ListenerList<Listener> listeners;
    std::atomic<juce::uint32> editCount { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvelopeStages)
};

} // namespace quillon
