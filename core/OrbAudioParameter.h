#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

namespace quillon
{

class ModulationMatrixState;
class ParameterType;
class PopupDisplayComponent;

/** A host-visible parameter: holds its value normalised to 0..1 (what the host automates and the
    state stores), turns it into the value in real units that its callbacks receive, formats it as
    text, and keeps the controls bound to it in step.

    [any thread] setValue() runs on whichever thread calls it (host automation or audio thread,
    message thread for controls and state loads) and runs the callbacks there, synchronously. It
    never allocates, locks or posts a message when called off the message thread: it raises a flag
    that a shared message-thread timer turns into the asynchronous control refresh. getValue(),
    getRealValue(), getText() and getValueForText() too.
    [message thread] Binding controls, the listeners, the refresh and the mouse handling;
    addCallback(), which may run while another thread calls the callbacks.

    The value type (setParameterType) may be replaced while other threads convert values: the old
    type is deleted only once no conversion is using it. A parameter given type choices
    (addParameterTypeChoice) switches between them on any thread, making and deleting nothing.
*/
class OrbAudioParameter : public juce::AudioProcessorParameter,
                          public juce::Slider::Listener,
                          public juce::Button::Listener,
                          public juce::ComboBox::Listener,
                          public juce::MouseListener,
                          public juce::AsyncUpdater
{
public:
    //==============================================================================
    /** Hears every change of a parameter. [message thread] */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** [message thread] Called after each change of the value (coalesced). */
        virtual void parameterChanged (OrbAudioParameter* parameter) = 0;

        /** [message thread] Called after a context-menu choice with a positive item id. */
        virtual void parameterMenuItemChosen (OrbAudioParameter* parameter, int itemId);
    };

    using Callback = std::function<void (float)>;

    //==============================================================================
    /** A parameter over [minValue, maxValue] in real units.
        defaultValueInRealUnits is normalised through the range; interval 0 means continuous;
        skew is juce::NormalisableRange's skew (1 = linear, > 0).
    */
    OrbAudioParameter (const juce::String& parameterID, const juce::String& name,
                       float defaultValueInRealUnits, float minValue, float maxValue,
                       float interval, float skew);

    /** A parameter whose value conversion is handed to a value type; takes ownership of the type
        (which must not be null) and starts at the type's normalised default.
    */
    OrbAudioParameter (const juce::String& parameterID, const juce::String& name, ParameterType* type);

    ~OrbAudioParameter() override;

    //==============================================================================
    // juce::AudioProcessorParameter
    /** [any thread] The normalised value, 0..1. */
    float getValue() const override;

    /** [any thread] Sets the normalised value. NaN is ignored (the value stays), anything outside
        0..1 is clamped. Does nothing while locked or when the value does not change; otherwise runs
        every callback, in the order added, with the new value in real units, and schedules the
        control refresh. Does not tell the host.
    */
    void setValue (float newValue) override;

    float getDefaultValue() const override;
    juce::String getName (int maximumStringLength) const override;
    juce::String getLabel() const override;
    bool isDiscrete() const override;
    bool isBoolean() const override;

    /** [any thread] The text of the given normalised value (NaN means the current value).
        "Disabled" while the bound knob is disabled; else the value type's text when one is
        attached; else, on the message thread, the bound combo box's text; else the real value with
        2 decimals.
    */
    juce::String getText (float normalisedValue, int maximumStringLength) const override;

    /** [any thread] The host's text entry: the text read as a number up to any unit, handed back
        unchanged as the normalised value (setValue() then clamps it to 0..1).
    */
    float getValueForText (const juce::String& text) const override;

    /** [any thread] Reads a text a user typed into a control: a number in real units, or the
        kind's or value type's own text ("-6 dB", "250 ms", "1/8T"). Text that cannot be read
        answers the current value.
    */
    virtual float getValueForTypedText (const juce::String& text) const;

    bool isOrientationInverted() const override;
    bool isAutomatable() const override;
    bool isMetaParameter() const override;
    Category getCategory() const override;

    //==============================================================================
    /** [any thread] The current value in real units. */
    float getRealValue() const;

    /** [any thread] The real value of any normalised value 0..1 (the value type's when attached). */
    virtual float getRealValueFor (float normalisedValue) const;

    /** [any thread] The normalised value whose real value is closest to the one given, through
        whatever mapping the kind or value type uses (it only needs to be monotonic); values
        outside the range give its ends. For presets built in code, tools and tests. */
    float getNormalisedValueFor (float realValue) const;

    /** [any thread] Sets the value given in real units, as setValue() of getNormalisedValueFor():
        the one way presets built in code, tools and tests set a parameter. Does not tell the host. */
    void setRealValue (float realValue);

    /** [any thread] The normalised value mapped through the range (never through the value type),
        rounded to the nearest integer: the item id of a bound combo box.
    */
    int getRoundedRealValue() const;

    /** [message thread] Sets the normalised default and the value (0..1) without running callbacks,
        refreshing controls or telling the host.
    */
    void setDefaultValue (float newDefault);

    /** [message thread] Attaches a value type (takes ownership; null is ignored). The parameter's
        range becomes a copy of the type's; the value and default stay; no callback runs. The
        previous type is told detach() and deleted. A parameter with type choices refuses it (and
        deletes it, unless it is one of its choices): it switches with selectParameterType() only.
    */
    void setParameterType (ParameterType* type);

    /** [any thread] The attached value type, or null. Only safe to keep while no other thread may
        replace the type (a type choice lives as long as the parameter).
    */
    ParameterType* getParameterType() const noexcept { return parameterType.load(); }

    /** Most value types a parameter can switch between with selectParameterType(). */
    static constexpr int maxParameterTypeChoices = 4;

    /** [message thread] Adds a value type that selectParameterType() can later attach from any
        thread; takes ownership (the parameter keeps it until it is destroyed). At the first call the
        type attached now, if any, becomes choice 0. The type must map over the attached type's range
        (a value type's linear 0..1). Answers the new choice's index, or -1 when the type is null or
        the choices are full (the type is then deleted).
    */
    int addParameterTypeChoice (ParameterType* type);

    /** [any thread] Attaches the type choice at index (from addParameterTypeChoice(); others are
        ignored). Allocates, locks, waits and deletes nothing, so the audio thread may switch a type
        in the middle of its work: a conversion there uses the new type at once. The value, the
        default and the range stay and no callback runs; the bound controls are refreshed (from
        another thread, through the shared timer).
    */
    void selectParameterType (int index);

    /** [message thread] Tells every value type the parameter holds to detach(): for an owner whose
        types observe something (the tempo model) that goes before the parameter does.
    */
    void detachParameterTypes();

    const juce::NormalisableRange<float>& getNormalisableRange() const noexcept { return range; }

    //==============================================================================
    const juce::String& getParameterID() const noexcept { return parameterID; }
    const juce::String& getDisplayName() const noexcept { return name; }

    /** [message thread] The name and the value text, e.g. "Filter Cutoff: 440.00 hz". */
    juce::String getPopupText() const;

    //==============================================================================
    /** [message thread] Appends a callback that receives the value in real units. It is called on
        whichever thread sets the value, so it must take the locks its subject needs. An empty
        function is ignored. Does not call the callback; the plug-in state does that once on
        registration.
    */
    void addCallback (Callback callback);

    /** [any thread] Runs every callback with the current value in real units. */
    void callCallbacks();

    /** Held while a value type re-runs the callbacks (tempo change); setValue() does not take it. */
    juce::CriticalSection& getCallbackLock() noexcept { return callbackLock; }

    //==============================================================================
    /** [message thread] Adds a listener once. */
    void addListener (Listener* listener);

    /** [message thread] Removes a listener; safe from inside a notification. */
    void removeListener (Listener* listener);

    /** [message thread] The number of OrbAudioParameter::Listener entries. */
    int getNumListeners() const noexcept;

    using juce::AudioProcessorParameter::addListener;
    using juce::AudioProcessorParameter::removeListener;

    //==============================================================================
    /** [message thread] Binds a slider (a knob) as the first slider: name, component ID, range,
        skew and value follow the parameter, and moving it sets the parameter and tells the host.
    */
    void attachSlider (juce::Slider& slider);

    /** [message thread] Binds a slider as the second slider (kept in step, without a bubble). */
    void attachSecondSlider (juce::Slider& slider);

    /** [message thread] Binds a button (a switch) as the first button; its toggle state becomes
        (value != 0), sent with notification.
    */
    void attachButton (juce::Button& button);

    /** [message thread] Binds a combo box: the item id is the rounded real value (+1 when
        comboIdsFromOne). shouldSyncControls decides whether the parameter keeps its controls in step.
    */
    void attachComboBox (juce::ComboBox& comboBox, bool shouldSyncControls);
    void attachSecondComboBox (juce::ComboBox& comboBox);

    /** [message thread] Unbinds every control: listeners removed, pointers cleared, an open change
        gesture ended.
    */
    void detachControls();

    juce::Slider* getSlider1() const noexcept { return slider1.getComponent(); }
    juce::Slider* getSlider2() const noexcept { return slider2.getComponent(); }
    juce::Button* getButton1() const noexcept { return button1.getComponent(); }
    juce::Button* getButton2() const noexcept { return button2.getComponent(); }
    juce::ComboBox* getComboBox1() const noexcept { return comboBox1.getComponent(); }
    juce::ComboBox* getComboBox2() const noexcept { return comboBox2.getComponent(); }

    //==============================================================================
    /** While locked, setValue() changes nothing (any thread). */
    void setLocked (bool shouldBeLocked) noexcept { locked.store (shouldBeLocked); }
    bool isLocked() const noexcept { return locked.load(); }

    /** When set, a setValue() on the message thread (a state load) moves the controls and tells
        the listeners before it returns instead of asynchronously. Set by default; the plug-in state
        clears it on registration.
    */
    void setRefreshControlsImmediately (bool shouldRefreshAtOnce) noexcept { refreshControlsImmediately.store (shouldRefreshAtOnce); }
    bool getRefreshControlsImmediately() const noexcept { return refreshControlsImmediately.load(); }

    /** Whether the parameter keeps its controls in step (the asynchronous refresh). */
    void setSyncControls (bool shouldSync) noexcept { syncControls.store (shouldSync); }
    bool getSyncControls() const noexcept { return syncControls.load(); }

    /** Modulation destination: the matrix state and the index in its destination list (1 or
        more); null and 0 when the parameter is no destination. Set once on registration.
    */
    void setModulationDestination (ModulationMatrixState* state, int destinationIndex) noexcept;
    ModulationMatrixState* getModulationState() const noexcept { return modulationState; }
    int getModulationDestination() const noexcept { return modulationDestination; }

    /** [message thread] MIDI controller 0..127, or -1 for none; nothing assigns one yet. */
    int midiControllerNumber = -1;

    /** [message thread] mouseEnter over a bound slider shows the value bubble. */
    bool showValueBubble = true;

    /** [message thread] A combo box item id is the rounded real value plus 1. */
    bool comboIdsFromOne = false;

    /** [message thread] A right-click on a bound control opens the context menu. */
    bool contextMenuEnabled = true;

    //==============================================================================
    // Context menu [message thread]
    /** Item ids of the context menu, with R routes ending at this parameter (in row order) and S
        source names (index 0, "---", is none):
        1 "Midi Learn", 2 "Midi Unlearn"; 3 + 2k "Enable" and 4 + 2k "Disable" of route k;
        A + j - 1 (A = 3 + 2R) adds a route from source j = 1 .. S - 1; B + k (B = A + S - 1)
        removes route k; B + R removes them all. */
    enum ContextMenuIds
    {
        midiLearnId = 1,
        midiUnlearnId = 2,
        firstRouteId = 3
    };

    /** Builds the context menu, drawn by the look-and-feel of target or its nearest parent that
        has one (JUCE's default when target is null). The MIDI items are shown disabled: nothing
        would act on a learn request. The route items exist only for a modulation destination. */
    juce::PopupMenu createContextMenu (juce::Component* target) const;

    /** Carries out a context-menu choice on the modulation matrix (switching, adding and removing
        routes, under the processor's callback lock) and answers the id, or 0 when nothing was
        chosen (0) or an added route found no free row. Ids without an action (1, 2, unknown) are
        answered unchanged. */
    int performContextMenuAction (int itemId);

    /** The end of a context menu: carries out the choice, tells the listeners
        (parameterMenuItemChosen) about a positive result, and deletes the value bubble when a
        slider is bound. */
    void contextMenuFinished (int itemId);

    /** The value bubble while one is shown, else null. */
    PopupDisplayComponent* getBubble() const noexcept { return bubble.get(); }

    //==============================================================================
    // Control and mouse callbacks [message thread]
    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;
    void buttonStateChanged (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* comboBox) override;
    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;

    /** [message thread] The refresh: tells the listeners (last added first), then moves the bound
        controls to the value.
    */
    void handleAsyncUpdate() override;

protected:
    //==============================================================================
    /** [any thread] Clamps to 0..1; NaN becomes the current value. */
    float sanitiseNormalised (float normalisedValue) const noexcept;

    /** [any thread] The normalised value of a real value, clamped to the range; NaN answers the
        current value.
    */
    float normaliseRealValue (double realValue) const;

    const juce::String parameterID;
    const juce::String name;
    juce::NormalisableRange<float> range;

private:
    //==============================================================================
    struct CallbackBlock;
    struct RefreshPoller;
    friend struct RefreshPoller;

    /** Keeps the value type alive while it converts a value on this thread. */
    class ScopedTypeUse
    {
    public:
        explicit ScopedTypeUse (const OrbAudioParameter& p) noexcept;
        ~ScopedTypeUse() noexcept;
        ParameterType* get() const noexcept { return type; }

    private:
        const OrbAudioParameter& owner;
        ParameterType* type = nullptr;
    };

    void runCallbacks (float realValue);
    bool isTypeChoice (const ParameterType* type) const noexcept;
    void scheduleRefresh();
    void refreshControls();
    void refreshSlider (juce::Slider& slider, float normalisedValue);
    void refreshButton (juce::Button& button, float normalisedValue);
    void refreshComboBox (juce::ComboBox& comboBox, juce::NotificationType notification);
    void bindSlider (juce::Slider& slider);
    void bindComboBox (juce::ComboBox& comboBox, bool sync);
    void sendChangeToHost();
    void beginGesture();
    void endGesture();
    bool isBoundSliderDisabled() const;

    //==============================================================================
    // Context menu and value bubble
    /** [message thread] Shows the context menu at target asynchronously; the choice goes to
        contextMenuFinished when the menu closes (while this parameter still exists). */
    void showContextMenu (juce::Component* target);

    /** Rows of the modulation state whose destination is this parameter, in row order. */
    juce::Array<int> findRoutes() const;
    void removeRoute (int row);
    void showBubbleFor (juce::Slider& slider);
    void updateBubbleText();
    void deleteBubble();

    //==============================================================================
    ModulationMatrixState* modulationState = nullptr;
    int modulationDestination = 0;

    juce::Component::SafePointer<juce::Slider> slider1, slider2;
    juce::Component::SafePointer<juce::Button> button1, button2;
    juce::Component::SafePointer<juce::ComboBox> comboBox1, comboBox2;
    std::unique_ptr<PopupDisplayComponent> bubble;

    std::atomic<bool> locked { false };
    std::atomic<ParameterType*> parameterType { nullptr };
    std::unique_ptr<ParameterType> typeChoices[maxParameterTypeChoices];
    std::atomic<int> numTypeChoices { 0 };
    mutable std::atomic<int> typeUsers { 0 };
    bool ignoreControlCallbacks = false;
    std::atomic<bool> syncControls { true };
    std::atomic<bool> refreshControlsImmediately { true };
    std::atomic<bool> refreshPending { false };
    mutable std::atomic<bool> boundSliderDisabled { false };
    bool gestureInProgress = false;
    float defaultValue = 0.0f;
    std::atomic<float> value { 0.0f };
    juce::CriticalSection callbackLock;

    juce::ListenerList<Listener> listeners;

    std::unique_ptr<CallbackBlock> firstCallbackBlock;
    std::atomic<int> numCallbacks { 0 };
    juce::CriticalSection callbackAppendLock;

    std::shared_ptr<RefreshPoller> poller;

    JUCE_DECLARE_WEAK_REFERENCEABLE (OrbAudioParameter)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrbAudioParameter)
};

} // namespace quillon
