/*
 * A host parameter whose normalised value lives in an atomic. It can carry a replaceable
 * ParameterType for its conversions, holds a lock-free list of value callbacks, and binds up to
 * two sliders, buttons or combo boxes plus a value bubble and a right-click modulation menu.
 * setValue clamps and stores the value, runs the callbacks with the real value, and asks for a
 * control refresh. On the message thread that refresh is immediate or asynchronous; on other
 * threads it is a flag read by one shared 20 ms timer. Control edits go back to the host wrapped
 * in gestures. Type swaps wait on a usage count before the old type is deleted.
 */
#include "core/OrbAudioParameter.h"

#include "core/ParameterText.h"
#include "core/ParameterType.h"
#include "core/PopupDisplayComponent.h"
#include "engine/NumberText.h"
#include "engine/modulation/ModulationMatrixState.h"

#include <cmath>
#include <mutex>
#include <thread>

namespace quillon
{

//==============================================================================
/** Callbacks live in fixed blocks that are never moved, so the audio thread can walk them while
    the message thread appends: a new entry is written first and published by the count after it.
*/
struct OrbAudioParameter::CallbackBlock
{
    // Thirty-two callbacks per block; more callbacks chain further blocks through next.
    static constexpr int size = 32;

    ~CallbackBlock()
    {
        // Deleting next runs that block's destructor in turn, so deleting the first block frees
        // the whole chain.
        delete next.load();
    }

    Callback slots[size];
    std::atomic<CallbackBlock*> next { nullptr };
};

//==============================================================================
/** One message-thread timer for all parameters: it turns the refresh requests that other threads
    raise (a flag, no message posted from the audio thread) into asynchronous updates.
*/
struct OrbAudioParameter::RefreshPoller : private juce::Timer
{
    RefreshPoller()
    {
        // The timer runs for as long as any parameter holds the shared instance.
        startTimer (intervalMs);
    }

    ~RefreshPoller() override
    {
        stopTimer();
    }

    // A weak pointer holds the instance. The poller lives only while some parameter owns a
    // shared_ptr to it, and the next parameter built afterwards creates a new one. The mutex
    // covers parameters built on different threads.
    static std::shared_ptr<RefreshPoller> getInstance()
    {
        static std::mutex instanceMutex;
        static std::weak_ptr<RefreshPoller> instance;

        const std::lock_guard<std::mutex> guard (instanceMutex);
        auto shared = instance.lock();

        if (shared == nullptr)
        {
            shared = std::make_shared<RefreshPoller>();
            instance = shared;
        }

        return shared;
    }

    void add (OrbAudioParameter* p)
    {
        const juce::ScopedLock sl (lock);
        // Adding a parameter that is already listed does nothing, so a parameter is polled once
        // per tick.
        parameters.addIfNotAlreadyThere (p);
    }

    void remove (OrbAudioParameter* p)
    {
        const juce::ScopedLock sl (lock);
        parameters.removeFirstMatchingValue (p);
    }

    void timerCallback() override
    {
        // The lock is held for the whole walk. A destructor's remove() therefore waits out a
        // running tick, and a parameter never gets its update triggered after it has left the
        // list.
        const juce::ScopedLock sl (lock);

        for (int i = 0; i < parameters.size(); ++i)
        {
            auto* p = parameters.getUnchecked (i);

            // exchange reads the flag and clears it in one step, so a request raised during the
            // walk is kept for the next tick.
            if (p->refreshPending.exchange (false))
                p->triggerAsyncUpdate();
        }
    }

    // A refresh requested off the message thread reaches the controls within about one interval
    // plus the async dispatch.
    static constexpr int intervalMs = 20;

    juce::CriticalSection lock;
    juce::Array<OrbAudioParameter*> parameters;
};

//==============================================================================
OrbAudioParameter::ScopedTypeUse::ScopedTypeUse (const OrbAudioParameter& p) noexcept
    : owner (p)
{
    // The count rises before the pointer is read. A swap that sees zero users after its exchange
    // therefore knows no conversion still holds the old type.
    owner.typeUsers.fetch_add (1);
    type = owner.parameterType.load();
}

OrbAudioParameter::ScopedTypeUse::~ScopedTypeUse() noexcept
{
    // The pointer from get() may only be used while this object is alive.
    owner.typeUsers.fetch_sub (1);
}

//==============================================================================
void OrbAudioParameter::Listener::parameterMenuItemChosen (OrbAudioParameter*, int) {}

//==============================================================================
OrbAudioParameter::OrbAudioParameter (const juce::String& id, const juce::String& displayName,
                                      float defaultValueInRealUnits, float minValue, float maxValue,
                                      float interval, float skew)
    : parameterID (id),
      name (displayName),
      range (minValue, maxValue, interval, skew, false),
      firstCallbackBlock (std::make_unique<CallbackBlock>()),
      poller (RefreshPoller::getInstance())
{
    // The default is clamped into the range before normalising: on 0..100, a default of 150
    // becomes 100, which is 1.0.
    const auto clampedDefault = juce::jlimit (range.start, range.end, defaultValueInRealUnits);
    setDefaultValue (range.convertTo0to1 (clampedDefault));
    poller->add (this);
}

OrbAudioParameter::OrbAudioParameter (const juce::String& id, const juce::String& displayName, ParameterType* type)
    : parameterID (id),
      name (displayName),
      firstCallbackBlock (std::make_unique<CallbackBlock>()),
      poller (RefreshPoller::getInstance())
{
    jassert (type != nullptr);
    // The first type also gives the parameter its range, and the value starts at the type's
    // defaultValue.
    setParameterType (type);

    if (type != nullptr)
        setDefaultValue (type->defaultValue);

    poller->add (this);
}

OrbAudioParameter::~OrbAudioParameter()
{
    // The parameter leaves the poller before anything else, so the timer cannot trigger an update
    // on a half-destroyed object. Any update already queued is then cancelled.
    poller->remove (this);
    cancelPendingUpdate();
    detachControls();
    deleteBubble();

    // The types are deleted without detach(): whatever they observe (the tempo model) may already
    // be gone when the processor deletes its parameters. detach() runs when a type is replaced.
    auto* current = parameterType.exchange (nullptr);

    // typeChoices owns the choices and frees them with the parameter. Only a type attached alone
    // is deleted here.
    if (! isTypeChoice (current))
        delete current;
}

//==============================================================================
float OrbAudioParameter::getValue() const
{
    return value.load (std::memory_order_relaxed);
}

void OrbAudioParameter::setValue (float newValue)
{
    // A locked parameter refuses every write, from the host and from controls alike. The control
    // handlers then report the kept value and refresh the control.
    if (locked.load())
        return;

    // A host may send anything: NaN keeps the current value, the rest is clamped.
    if (std::isnan (newValue))
        return;

    newValue = juce::jlimit (0.0f, 1.0f, newValue);

    // An unchanged value, after clamping, runs no callbacks and schedules no refresh. For example,
    // 1.5 sent while the value is already 1 does nothing.
    if (newValue == value.load (std::memory_order_relaxed))
        return;

    value.store (newValue, std::memory_order_relaxed);
    // The callbacks run on the calling thread, which may be the audio thread, and they receive the
    // real value, not the normalised one.
    runCallbacks (getRealValueFor (newValue));

    // Only parameters bound to a slider, a button or a synced combo box ask for a refresh.
    if (syncControls.load())
        scheduleRefresh();
}

float OrbAudioParameter::getDefaultValue() const { return defaultValue; }
juce::String OrbAudioParameter::getName (int) const { return name; }
juce::String OrbAudioParameter::getLabel() const { return {}; }
bool OrbAudioParameter::isDiscrete() const { return false; }
bool OrbAudioParameter::isBoolean() const { return false; }
bool OrbAudioParameter::isOrientationInverted() const { return false; }
bool OrbAudioParameter::isAutomatable() const { return true; }
bool OrbAudioParameter::isMetaParameter() const { return false; }

juce::AudioProcessorParameter::Category OrbAudioParameter::getCategory() const
{
    return genericParameter;
}

juce::String OrbAudioParameter::getText (float normalisedValue, int) const
{
    const auto v = sanitiseNormalised (normalisedValue);

    // A disabled first slider takes precedence over every other text. Off the message thread the
    // last cached answer is used.
    if (isBoundSliderDisabled())
        return "Disabled";

    {
        // A type's text takes precedence over any combo-box item text.
        const ScopedTypeUse use (*this);

        if (auto* type = use.get())
            return type->convertToText (v);
    }

    // The combo is read only on the message thread. For example, on a range of 0..3 with ids
    // counted from one, v = 1/3 gives real 1 and id 2, so that item's text is shown.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        if (auto* combo = comboBox1.getComponent())
        {
            const auto id = juce::roundToInt (range.convertFrom0to1 (v)) + (comboIdsFromOne ? 1 : 0);

            for (int i = 0; i < combo->getNumItems(); ++i)
                if (combo->getItemId (i) == id)
                    return combo->getItemText (i);
        }
    }

    // Without a type or a matching combo item, the real value is shown with two decimals.
    return ParameterText::formatFixed (range.convertFrom0to1 (v), 2);
}

// For example, "440 hz" gives 440, which setValue later clamps to 1.
float OrbAudioParameter::getValueForText (const juce::String& text) const
{
    // Hosts get the number read up to any unit, as the normalised value; setValue() clamps it.
    return (float) NumberText::readDouble (text);
}

float OrbAudioParameter::getValueForTypedText (const juce::String& text) const
{
    {
        const ScopedTypeUse use (*this);

        if (auto* type = use.get())
        {
            float normalised = 0.0f;

            // A type that cannot read the text keeps the current value. The combo and plain-number
            // paths below are not tried.
            if (type->convertFromText (text, normalised))
                return sanitiseNormalised (normalised);

            return getValue();
        }
    }

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        if (auto* combo = comboBox1.getComponent())
        {
            const auto trimmed = text.trim();

            // Matched case-insensitively after trimming. With ids counted from one, item id 3
            // becomes real value 2.
            for (int i = 0; i < combo->getNumItems(); ++i)
                if (combo->getItemText (i).equalsIgnoreCase (trimmed))
                    return normaliseRealValue (combo->getItemId (i) - (comboIdsFromOne ? 1 : 0));
        }
    }

    double number = 0.0;
    juce::String unit;

    // The unit is ignored here, so "5 ms" reads as 5 in the range's units.
    if (ParameterText::parseNumber (text, number, unit))
        return normaliseRealValue (number);

    return getValue();
}

//==============================================================================
float OrbAudioParameter::getNormalisedValueFor (float realValue) const
{
    if (std::isnan (realValue))
        return getValue();

    // Bisection over getRealValueFor, so it also inverts type mappings such as a log scale, as
    // long as the mapping only rises or only falls. A real value outside the mapping ends at 0 or
    // 1.
    float low = 0.0f, high = 1.0f;
    // The direction test lets the same loop invert a mapping whose real value falls as the
    // normalised value rises.
    const bool rising = getRealValueFor (1.0f) >= getRealValueFor (0.0f);

    // Forty halvings shrink the bracket below float resolution. For 25 on a linear 0..100 range,
    // 0.5 maps to 50 and becomes high, 0.25 maps to 25 (not below it) and becomes high, and low
    // then closes in on 0.25 from below.
    for (int i = 0; i < 40; ++i)
    {
        const float mid = 0.5f * (low + high);

        if ((getRealValueFor (mid) < realValue) == rising)
            low = mid;
        else
            high = mid;
    }

    // The nearer end of the last bracket, so exact values such as a range's ends come out exact.
    return std::abs (getRealValueFor (low) - realValue) <= std::abs (getRealValueFor (high) - realValue) ? low : high;
}

void OrbAudioParameter::setRealValue (float realValue)
{
    // Goes through setValue, so the lock, clamping, callbacks and refresh all apply.
    setValue (getNormalisedValueFor (realValue));
}

float OrbAudioParameter::getRealValue() const
{
    return getRealValueFor (getValue());
}

float OrbAudioParameter::getRealValueFor (float normalisedValue) const
{
    const auto v = sanitiseNormalised (normalisedValue);

    {
        const ScopedTypeUse use (*this);

        if (auto* type = use.get())
            return type->convertToRealValue (v);
    }

    return range.convertFrom0to1 (v);
}

int OrbAudioParameter::getRoundedRealValue() const
{
    // Uses the range even when a type is set, never the type's real value. For example, a range of
    // 0..4 at 0.6 gives 2.4, which rounds to 2.
    return juce::roundToInt (range.convertFrom0to1 (getValue()));
}

void OrbAudioParameter::setDefaultValue (float newDefault)
{
    if (std::isnan (newDefault))
        newDefault = 0.0f;

    // A NaN default becomes 0, and any other default is clamped into 0..1.
    defaultValue = juce::jlimit (0.0f, 1.0f, newDefault);
    // The current value is overwritten too, with no callbacks, refresh or host message.
    value.store (defaultValue);
}

void OrbAudioParameter::setParameterType (ParameterType* type)
{
    // A null type, or the type already attached, is ignored, and the caller keeps ownership of it.
    if (type == nullptr || type == parameterType.load())
        return;

    // A parameter with type choices switches only between them: a type attached beside them could
    // be replaced on the audio thread, where it could not be deleted.
    if (numTypeChoices.load() > 0)
    {
        jassertfalse;

        // The refused type is deleted here unless it is one of the choices, which typeChoices
        // owns.
        if (! isTypeChoice (type))
            delete type;

        return;
    }

    // Gives the type its back-pointer to this parameter, which a type uses to reach its owner.
    type->parameter = this;

    // Copied whole for the first type; a later swap between two types of the same linear 0..1
    // range leaves it alone, so it never rewrites a range that another thread may be reading.
    const auto& r = type->range;

    if (parameterType.load() == nullptr
        || r.start != range.start || r.end != range.end || r.interval != range.interval
        || r.skew != range.skew || r.symmetricSkew != range.symmetricSkew)
        range = r;

    // The new type is published first, so new conversions use it at once. The old one is handed
    // over below once its users have gone.
    auto* old = parameterType.exchange (type);

    if (old != nullptr)
    {
        // A conversion on another thread may still be using the old type: wait until none is.
        while (typeUsers.load() != 0)
            std::this_thread::yield();

        // detach() runs before the delete, so a type that observes something, such as the tempo
        // model, stops observing it first.
        old->detach();
        delete old;
    }
}

int OrbAudioParameter::addParameterTypeChoice (ParameterType* type)
{
    // Ownership is taken at once, so the type is freed on every early return. For example, a full
    // list returns -1 and deletes it.
    std::unique_ptr<ParameterType> owned (type);
    auto count = numTypeChoices.load();

    if (owned == nullptr)
        return -1;

    // With the first choice, a type attached earlier becomes choice 0, so every type the parameter
    // can hold is owned by the list. Choices added afterwards get indices 1, 2 and so on.
    if (count == 0)
    {
        if (auto* current = parameterType.load())
        {
            typeChoices[0].reset (current);
            numTypeChoices.store (++count);
        }
    }

    if (count >= maxParameterTypeChoices)
        return -1;

    // Every choice must share the parameter's range, because switching between choices never
    // rewrites the range.
    jassert (parameterType.load() == nullptr
             || (owned->range.start == range.start && owned->range.end == range.end
                 && owned->range.interval == range.interval && owned->range.skew == range.skew));

    owned->parameter = this;

    // Without a current type, the first choice supplies the range but is not selected. The
    // parameter keeps no type until selectParameterType is called.
    if (parameterType.load() == nullptr)
        range = owned->range;

    typeChoices[count] = std::move (owned);
    // The count is published after the slot is written, so isTypeChoice on another thread never
    // reaches an empty slot.
    numTypeChoices.store (count + 1);
    return count;
}

void OrbAudioParameter::selectParameterType (int index)
{
    // An index outside the choices does nothing.
    if (! juce::isPositiveAndBelow (index, numTypeChoices.load()))
        return;

    auto* type = typeChoices[index].get();

    // Nothing is deleted here, so no conversion in progress on another thread needs waiting for:
    // it finishes with the type it began with, which lives on as a choice.
    auto* old = parameterType.exchange (type);

    // A different type changes the real value and text behind the same normalised value, so the
    // bound controls are refreshed.
    if (old != type && syncControls.load())
        scheduleRefresh();
}

// Lets the owner release what the types observe while it still exists, since the destructor
// deletes types without detach().
void OrbAudioParameter::detachParameterTypes()
{
    if (auto* current = parameterType.load())
        current->detach();

    for (int i = 0; i < numTypeChoices.load(); ++i)
        typeChoices[i]->detach();
}

bool OrbAudioParameter::isTypeChoice (const ParameterType* type) const noexcept
{
    if (type == nullptr)
        return false;

    for (int i = 0; i < numTypeChoices.load(); ++i)
        if (typeChoices[i].get() == type)
            return true;

    return false;
}

//==============================================================================
juce::String OrbAudioParameter::getPopupText() const
{
    // With a combo box bound, the popup shows the combo's own text rather than the parameter's
    // text.
    if (auto* combo = comboBox1.getComponent())
        return name + ": " + combo->getText();

    return name + ": " + getText (getValue(), 1024);
}

//==============================================================================
void OrbAudioParameter::addCallback (Callback callback)
{
    // An empty function object is ignored, so every stored slot can be called.
    if (! callback)
        return;

    // Only appenders take this lock. runCallbacks reads without it, relying on the release and
    // acquire ordering below.
    const juce::ScopedLock sl (callbackAppendLock);

    const auto index = numCallbacks.load();
    auto* block = firstCallbackBlock.get();

    // Walks, and grows if needed, one block per 32 entries. For index 40, the loop steps once (i =
    // 32), creating the second block if it is missing, and the callback goes to slot 40 % 32 = 8.
    for (int i = CallbackBlock::size; i <= index; i += CallbackBlock::size)
    {
        auto* next = block->next.load();

        if (next == nullptr)
        {
            next = new CallbackBlock();
            // A new block is fully built before a reader can follow the pointer to it.
            block->next.store (next, std::memory_order_release);
        }

        block = next;
    }

    block->slots[index % CallbackBlock::size] = std::move (callback);
    // The count is published only after the slot is filled. A reader's acquire load of the count
    // then also sees the callback.
    numCallbacks.store (index + 1, std::memory_order_release);
}

void OrbAudioParameter::callCallbacks()
{
    // Runs the callbacks again with the current real value, for example after the type behind the
    // same normalised value has changed.
    runCallbacks (getRealValue());
}

void OrbAudioParameter::runCallbacks (float realValue)
{
    // The count is taken once, so callbacks added during this walk wait for the next run.
    const auto count = numCallbacks.load (std::memory_order_acquire);
    auto* block = firstCallbackBlock.get();

    for (int i = 0; i < count; ++i)
    {
        // Steps to the next block at each multiple of 32, the same layout addCallback follows.
        if (i > 0 && i % CallbackBlock::size == 0)
            block = block->next.load (std::memory_order_acquire);

        block->slots[i % CallbackBlock::size](realValue);
    }
}

//==============================================================================
void OrbAudioParameter::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.add (listener);
}

void OrbAudioParameter::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

int OrbAudioParameter::getNumListeners() const noexcept
{
    return listeners.size();
}

//==============================================================================
void OrbAudioParameter::attachSlider (juce::Slider& slider)
{
    // Binding a first slider turns on the hover bubble and control refreshes.
    showValueBubble = true;
    syncControls.store (true);

    // A different slider bound before is unhooked, and its gesture is ended in case it was in the
    // middle of a drag.
    if (auto* old = slider1.getComponent(); old != nullptr && old != &slider)
    {
        old->removeListener (this);
        old->removeMouseListener (this);
        endGesture();
    }

    // The same slider cannot be both first and second, so it is dropped from the second place.
    if (slider2 == &slider)
        slider2 = nullptr;

    slider1 = &slider;
    bindSlider (slider);
    // Caches the enabled state for threads that cannot ask the component.
    boundSliderDisabled.store (! slider.isEnabled());
}

void OrbAudioParameter::attachSecondSlider (juce::Slider& slider)
{
    // A slider already bound as first is not bound again as second.
    if (slider1 == &slider)
        return;

    if (auto* old = slider2.getComponent(); old != nullptr && old != &slider)
    {
        old->removeListener (this);
        old->removeMouseListener (this);
    }

    slider2 = &slider;
    bindSlider (slider);
}

void OrbAudioParameter::bindSlider (juce::Slider& slider)
{
    slider.addListener (this);
    slider.setName (name);
    slider.setComponentID (name);
    slider.addMouseListener (this, false);

    // Only a range with end above start is given to the slider; otherwise the slider keeps its own
    // range.
    if (range.end > range.start)
    {
        slider.setRange (range.start, range.end, range.interval);
        slider.setSkewFactor (range.skew, false);
    }

    // Set without notification, so binding does not write back through sliderValueChanged.
    slider.setValue (range.convertFrom0to1 (getValue()), juce::dontSendNotification);
}

void OrbAudioParameter::attachButton (juce::Button& button)
{
    syncControls.store (true);

    if (auto* old = button1.getComponent(); old != nullptr && old != &button)
    {
        old->removeListener (this);
        old->removeMouseListener (this);
    }

    button1 = &button;
    button.setName (name);
    button.addMouseListener (this, false);
    button.addListener (this);
    button.setToggleState (getValue() != 0.0f, juce::sendNotification);
}

void OrbAudioParameter::attachComboBox (juce::ComboBox& comboBox, bool shouldSyncControls)
{
    if (auto* old = comboBox1.getComponent(); old != nullptr && old != &comboBox)
    {
        old->removeListener (this);
        old->removeMouseListener (this);
    }

    comboBox1 = &comboBox;
    // With syncing off, the combo is not set from the parameter and gets no mouse listener, yet
    // its changes still reach the parameter, because the listener below is always added.
    syncControls.store (shouldSyncControls);
    bindComboBox (comboBox, shouldSyncControls);
}

// The second combo is always synced. It leaves syncControls as it was and does not unhook a combo
// bound second before.
void OrbAudioParameter::attachSecondComboBox (juce::ComboBox& comboBox)
{
    comboBox2 = &comboBox;
    bindComboBox (comboBox, true);
}

void OrbAudioParameter::bindComboBox (juce::ComboBox& comboBox, bool sync)
{
    comboBox.setName (name);

    if (sync)
    {
        comboBox.addMouseListener (this, false);
        // The listener is added only after this selection, so the initial selection does not come
        // back through comboBoxChanged.
        comboBox.setSelectedId (getRoundedRealValue() + (comboIdsFromOne ? 1 : 0), juce::sendNotificationSync);
    }

    // The listener is added last, after the control has been set from the parameter.
    comboBox.addListener (this);
}

void OrbAudioParameter::detachControls()
{
    // Unhooks all six control slots, both the listener and the mouse listener, and clears them.
    for (auto* s : { &slider1, &slider2 })
    {
        if (auto* c = s->getComponent())
        {
            c->removeListener (this);
            c->removeMouseListener (this);
        }

        *s = nullptr;
    }

    for (auto* b : { &button1, &button2 })
    {
        if (auto* c = b->getComponent())
        {
            c->removeListener (this);
            c->removeMouseListener (this);
        }

        *b = nullptr;
    }

    for (auto* cb : { &comboBox1, &comboBox2 })
    {
        if (auto* c = cb->getComponent())
        {
            c->removeListener (this);
            c->removeMouseListener (this);
        }

        *cb = nullptr;
    }

    // A control destroyed in the middle of a drag must not leave the host inside a gesture.
    endGesture();
    deleteBubble();
    // With no slider bound, the cached disabled state is reset so text stops reading "Disabled".
    boundSliderDisabled.store (false);
}

//==============================================================================
void OrbAudioParameter::setModulationDestination (ModulationMatrixState* state, int destinationIndex) noexcept
{
    // A destination of 0 or below means the menu finds no routes and offers only the add submenu.
    modulationState = state;
    modulationDestination = destinationIndex;
}

//==============================================================================
void OrbAudioParameter::sliderValueChanged (juce::Slider* slider)
{
    // refreshControls raises ignoreControlCallbacks while it updates the controls, so the
    // parameter's own updates do not loop back here.
    if (ignoreControlCallbacks || slider == nullptr)
        return;

    // Snapped to the interval before normalising. On 0..10 with interval 1, a slider at 3.4 stores
    // 0.3.
    setValue (range.convertTo0to1 (range.snapToLegalValue ((float) slider->getValue())));

    // The host hears the value the parameter holds (a locked parameter keeps its own).
    sendChangeToHost();
    updateBubbleText();

    // Brings a control that asked for a refused value (locked) back to the parameter's value.
    triggerAsyncUpdate();
}

void OrbAudioParameter::sliderDragStarted (juce::Slider*)
{
    // Gestures begin only on a drag. A plain value change from a slider is sent to the host
    // without one.
    if (! ignoreControlCallbacks)
        beginGesture();
}

void OrbAudioParameter::sliderDragEnded (juce::Slider*)
{
    if (! ignoreControlCallbacks)
        endGesture();
}

void OrbAudioParameter::buttonClicked (juce::Button* button)
{
    if (ignoreControlCallbacks || button == nullptr)
        return;

    // For example, a toggled button on a 0..1 range stores 1, and an untoggled one stores 0.
    setValue (normaliseRealValue (button->getToggleState() ? 1.0 : 0.0));
    sendChangeToHost();
    triggerAsyncUpdate();
}

void OrbAudioParameter::buttonStateChanged (juce::Button*) {}

void OrbAudioParameter::comboBoxChanged (juce::ComboBox* comboBox)
{
    if (ignoreControlCallbacks || comboBox == nullptr)
        return;

    // A combo choice is a single step, so it gets a gesture of its own around the host message.
    beginGesture();
    // With ids counted from one, selected id 1 stores real value 0.
    setValue (normaliseRealValue (comboBox->getSelectedId() - (comboIdsFromOne ? 1 : 0)));
    sendChangeToHost();
    endGesture();
    triggerAsyncUpdate();
}

void OrbAudioParameter::mouseEnter (const juce::MouseEvent& event)
{
    // Only parameters with a slider bound through attachSlider show a bubble.
    if (! showValueBubble)
        return;

    juce::Slider* target = nullptr;

    if (event.eventComponent != nullptr && event.eventComponent == slider1.getComponent())
        target = slider1.getComponent();
    else if (event.eventComponent != nullptr && event.eventComponent == slider2.getComponent())
        target = slider2.getComponent();

    // A disabled slider gets no bubble.
    if (target != nullptr && target->isEnabled())
        showBubbleFor (*target);
}

void OrbAudioParameter::mouseExit (const juce::MouseEvent&)
{
    // The bubble is only removed when a first slider is bound.
    if (slider1 != nullptr)
        deleteBubble();
}

void OrbAudioParameter::mouseDown (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown())
    {
        // The choice is carried out, and the bubble deleted, when the menu closes.
        if (contextMenuEnabled)
            showContextMenu (event.eventComponent);
        else if (slider1 != nullptr)
            deleteBubble();

        return;
    }

    // A double-click resets the value to the default, converted to real units for the sliders.
    if (event.getNumberOfClicks() == 2)
    {
        const auto defaultInRealUnits = (double) range.convertFrom0to1 (defaultValue);

        // Asynchronous, so the reset reaches the host through sliderValueChanged.
        if (auto* s = slider1.getComponent())
            s->setValue (defaultInRealUnits, juce::sendNotificationAsync);

        // The second slider is moved silently, because the first slider's asynchronous change
        // already sets the value and refreshes both.
        if (auto* s = slider2.getComponent())
            s->setValue (defaultInRealUnits, juce::dontSendNotification);
    }
}

//==============================================================================
void OrbAudioParameter::handleAsyncUpdate()
{
    refreshControls();
}

void OrbAudioParameter::scheduleRefresh()
{
    // Components may only be touched on the message thread; any other thread leaves a flag for the
    // shared timer.
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        // Never post a message from the audio thread: the shared timer picks the flag up.
        refreshPending.store (true);
        return;
    }

    // An immediate refresh first cancels any queued update, so the controls are not refreshed
    // twice.
    if (refreshControlsImmediately.load())
    {
        cancelPendingUpdate();
        refreshControls();
    }
    else
    {
        triggerAsyncUpdate();
    }
}

void OrbAudioParameter::refreshControls()
{
    // The flag is restored when this function returns, including on an early exit from a listener.
    const juce::ScopedValueSetter<bool> ignoring (ignoreControlCallbacks, true);

    // Listeners are told before the controls, on the message thread, each time a refresh runs.
    listeners.call ([this] (Listener& l) { l.parameterChanged (this); });

    const auto v = getValue();

    // In each pair, a slider takes precedence over a button, which takes precedence over a combo
    // box. The first combo is set silently; the second notifies its own listeners at once, while
    // this parameter ignores the notification.
    if (auto* s = slider1.getComponent())
        refreshSlider (*s, v);
    else if (auto* b = button1.getComponent())
        refreshButton (*b, v);
    else if (auto* c = comboBox1.getComponent())
        refreshComboBox (*c, juce::dontSendNotification);

    if (auto* s = slider2.getComponent())
        refreshSlider (*s, v);
    else if (auto* b = button2.getComponent())
        refreshButton (*b, v);
    else if (auto* c = comboBox2.getComponent())
        refreshComboBox (*c, juce::sendNotificationSync);

    // Called only to update the cached disabled state for other threads; the result is unused.
    isBoundSliderDisabled();
}

void OrbAudioParameter::refreshSlider (juce::Slider& slider, float normalisedValue)
{
    slider.setValue (range.convertFrom0to1 (normalisedValue), juce::dontSendNotification);
}

void OrbAudioParameter::refreshButton (juce::Button& button, float normalisedValue)
{
    // Any non-zero real value toggles the button on, and the button's listeners are notified.
    button.setToggleState (range.convertFrom0to1 (normalisedValue) != 0.0f, juce::sendNotification);
}

void OrbAudioParameter::refreshComboBox (juce::ComboBox& comboBox, juce::NotificationType notification)
{
    comboBox.setSelectedId (getRoundedRealValue() + (comboIdsFromOne ? 1 : 0), notification);
}

//==============================================================================
void OrbAudioParameter::sendChangeToHost()
{
    // The host receives the normalised value the parameter holds, which may differ from what the
    // control asked for.
    sendValueChangedMessageToListeners (getValue());
}

void OrbAudioParameter::beginGesture()
{
    // A parameter that no processor owns (the plug-in state's fallback) has no host to tell.
    if (gestureInProgress || getParameterIndex() < 0)
        return;

    // The flag keeps begin and end paired: a second begin during a drag does nothing.
    gestureInProgress = true;
    beginChangeGesture();
}

void OrbAudioParameter::endGesture()
{
    // Ending when no gesture is open does nothing, so detachControls and the destructor can always
    // call this.
    if (! gestureInProgress)
        return;

    gestureInProgress = false;
    endChangeGesture();
}

bool OrbAudioParameter::isBoundSliderDisabled() const
{
    // Components may only be asked on the message thread; other threads use the last answer.
    if (! juce::MessageManager::existsAndIsCurrentThread())
        return boundSliderDisabled.load();

    // Reads the first slider only, and refreshes the cache that other threads use.
    auto* s = slider1.getComponent();
    const auto disabled = s != nullptr && ! s->isEnabled();
    boundSliderDisabled.store (disabled);
    return disabled;
}

//==============================================================================
float OrbAudioParameter::sanitiseNormalised (float normalisedValue) const noexcept
{
    // NaN becomes the current value rather than an end of the range.
    if (std::isnan (normalisedValue))
        return getValue();

    return juce::jlimit (0.0f, 1.0f, normalisedValue);
}

float OrbAudioParameter::normaliseRealValue (double realValue) const
{
    if (std::isnan (realValue))
        return getValue();

    // Ordering the ends lets a reversed range clamp correctly.
    const auto lo = juce::jmin (range.start, range.end);
    const auto hi = juce::jmax (range.start, range.end);
    const auto clamped = (float) juce::jlimit ((double) lo, (double) hi, realValue);

    // A collapsed range has one position, so it gives 0.
    if (hi <= lo)
        return 0.0f;

    // Snapped to the interval: on 0..10 with interval 0.5, a value of 3.3 becomes 3.5, which is
    // 0.35.
    return juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (range.snapToLegalValue (clamped)));
}

//==============================================================================
// Context menu
juce::Array<int> OrbAudioParameter::findRoutes() const
{
    juce::Array<int> rows;

    // Without a modulation state or a destination above 0, there are no routes.
    if (modulationState == nullptr || modulationDestination <= 0)
        return rows;

    for (int r = 0; r < modulationState->getNumRoutes(); ++r)
        if (modulationState->getRoute (r).destination == modulationDestination)
            rows.add (r);

    return rows;
}

juce::PopupMenu OrbAudioParameter::createContextMenu (juce::Component* target) const
{
    juce::PopupMenu menu;

    // The nearest look-and-feel of the target and its parents; JUCE's default without a target.
    if (target != nullptr)
        menu.setLookAndFeel (&target->getLookAndFeel());

    // Nothing acts on a MIDI-learn request yet, so neither item is offered as if it did something.
    menu.addSectionHeader ("Options");
    menu.addItem (midiLearnId, "Midi Learn", false);
    menu.addItem (midiUnlearnId, "Midi Unlearn", false);

    if (modulationState == nullptr)
        return menu;

    const auto routes = findRoutes();
    const auto& sourceNames = modulationState->getSourceNames();
    const int numRoutes = routes.size();
    // Item ids are laid out in order from firstRouteId: an Enable/Disable pair per route, one add
    // id per source after source 0, one remove id per route, then "remove all". With F as
    // firstRouteId, 2 routes and 5 source names, the pairs are F..F+3, the adds F+4..F+7, the
    // removes F+8 and F+9, and remove all is F+10.
    const int firstAddId = firstRouteId + 2 * numRoutes;
    const int firstRemoveId = firstAddId + sourceNames.size() - 1;

    menu.addSeparator();

    for (int k = 0; k < numRoutes; ++k)
    {
        const auto& route = modulationState->getRoute (routes[k]);

        if (k == 0)
            menu.addSectionHeader ("Modulation Sources");

        juce::PopupMenu routeMenu;
        routeMenu.addItem (firstRouteId + 2 * k, "Enable", true, route.enabled);
        routeMenu.addItem (firstRouteId + 2 * k + 1, "Disable", true, ! route.enabled);
        menu.addSubMenu (route.sourceName, routeMenu, true);

        if (k == numRoutes - 1)
            menu.addSeparator();
    }

    juce::PopupMenu addMenu;

    // Source 0 is left out of the add menu, so add ids map to sources 1 and up.
    for (int j = 1; j < sourceNames.size(); ++j)
        addMenu.addItem (firstAddId + j - 1, sourceNames[j]);

    menu.addSubMenu ("Add Modulation Source", addMenu, true);

    juce::PopupMenu removeMenu;

    for (int k = 0; k < numRoutes; ++k)
        removeMenu.addItem (firstRemoveId + k, modulationState->getRoute (routes[k]).sourceName);

    // Both remove entries are greyed out when the parameter has no routes.
    menu.addSubMenu ("Remove Modulation Source", removeMenu, numRoutes > 0);
    // Follows the last remove id; performContextMenuAction recomputes the same layout to decode
    // it.
    menu.addItem (firstRemoveId + numRoutes, "Remove All Modulation Sources", numRoutes > 0);
    return menu;
}

void OrbAudioParameter::removeRoute (int row)
{
    // The rows a source owns keep the source, ready for its next destination; shared rows are
    // cleared whole.
    if (row < 36)
        modulationState->setDestination (row, 0, "---");
    else
        modulationState->setConnection (row, 0, 0, "---", "---");
}

int OrbAudioParameter::performContextMenuAction (int itemId)
{
    // The MIDI items, and 0 from a dismissed or invalidated menu, are returned as they are.
    if (modulationState == nullptr || itemId < firstRouteId)
        return itemId;

    // One edit as the audio thread sees it: no block runs between finding a row and using it, or
    // between the removals of "remove all". The lock is re-entrant; each edit takes it as well.
    const ModulationMatrixState::ScopedEditLock lock (*modulationState);

    // Recomputes the layout createContextMenu used. showContextMenu has already turned an id into
    // 0 if the routes changed in between.
    const auto routes = findRoutes();
    const auto& sourceNames = modulationState->getSourceNames();
    const int numRoutes = routes.size();
    const int firstAddId = firstRouteId + 2 * numRoutes;
    const int firstRemoveId = firstAddId + sourceNames.size() - 1;

    if (itemId < firstAddId)
    {
        // For example, with F as firstRouteId, id F+3 gives k = 1 and an odd offset, so route 1 is
        // disabled.
        const auto k = (itemId - firstRouteId) / 2;
        modulationState->setRowEnabled (routes[k], (itemId - firstRouteId) % 2 == 0);
        return itemId;
    }

    if (itemId < firstRemoveId)
    {
        // For example, with 2 routes, id F+4 is the first add id and selects source 1.
        const int source = itemId - firstAddId + 1;
        const int numRows = modulationState->getNumRoutes();
        int row = -1;

        // The source's own block of four rows, then the shared rows 36 to 47, as far as they exist.
        const int ownFirst = source <= 9 ? 4 * (source - 1) : 4 * source + 8;

        // Sources 1 to 9 own rows 0..35, four each, and sources from 10 start at row 48. For
        // example, source 1 owns rows 0..3, source 9 rows 32..35, and source 10 rows 48..51. A
        // source's block is searched only when it exists in the matrix.
        if (ownFirst < numRows)
            row = modulationState->findFreeRow (ownFirst, juce::jmin (ownFirst + 3, numRows - 1));

        // The shared rows 36..47 are the fallback, searched only as far as the matrix reaches.
        if (row < 0 && 36 < numRows)
            row = modulationState->findFreeRow (36, juce::jmin (47, numRows - 1));

        // With no free row, 0 is returned, so contextMenuFinished tells no listener.
        if (row < 0)
            return 0;

        modulationState->setConnection (row, source, modulationDestination, sourceNames[source],
                                        modulationState->getDestinationNames()[modulationDestination]);
        return itemId;
    }

    if (itemId < firstRemoveId + numRoutes)
    {
        removeRoute (routes[itemId - firstRemoveId]);
        return itemId;
    }

    // Runs only with routes to remove; otherwise the id falls through unchanged.
    if (itemId == firstRemoveId + numRoutes && numRoutes > 0)
    {
        for (auto row : routes)
            removeRoute (row);

        return itemId;
    }

    // Any id beyond the layout is returned unchanged.
    return itemId;
}

void OrbAudioParameter::showContextMenu (juce::Component* target)
{
    auto options = juce::PopupMenu::Options();

    if (target != nullptr)
        options = options.withTargetComponent (target);

    // The ids name routes by their place in the list the menu showed: should the routes change
    // while the menu is open (a state loaded by the host), a choice no longer means what it said.
    juce::WeakReference<OrbAudioParameter> self (this);
    // The weak reference skips the result if the parameter is destroyed while the menu is open,
    // and routesShown records the routes the menu listed.
    createContextMenu (target).showMenuAsync (options, [self, routesShown = findRoutes()] (int itemId) {
        if (auto* p = self.get())
            p->contextMenuFinished (p->findRoutes() == routesShown ? itemId : 0);
    });
}

void OrbAudioParameter::contextMenuFinished (int itemId)
{
    const auto result = performContextMenuAction (itemId);

    // Only positive results reach the listeners; 0 means dismissed, invalidated or not carried
    // out.
    if (result > 0)
        listeners.call ([this, result] (Listener& l) { l.parameterMenuItemChosen (this, result); });

    // The bubble is removed after the menu closes, whatever was chosen.
    if (slider1 != nullptr)
        deleteBubble();
}

//==============================================================================
// Value bubble
void OrbAudioParameter::showBubbleFor (juce::Slider& slider)
{
    // Only one bubble exists at a time, so an old one is removed first.
    deleteBubble();
    bubble = std::make_unique<PopupDisplayComponent> (&slider);

    // A running JUCE application instance marks the standalone program.
    if (juce::JUCEApplicationBase::getInstance() != nullptr)
    {
        // The standalone program: a window of its own, at the desktop's scale.
        bubble->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    }
    else if (auto* top = slider.getTopLevelComponent(); top != nullptr && top->getNumChildComponents() > 0)
    {
        // A plug-in: inside the main window content, so it scales with the editor.
        auto* content = top->getChildComponent (0);

        // A slider that is itself that first child cannot hold its own bubble.
        if (content == &slider)
            content = top;

        // Added hidden and brought to the front; it becomes visible once its text is set below.
        content->addChildComponent (*bubble);
        bubble->toFront (false);
    }

    bubble->setText (getPopupText());
    // The text is set before the bubble is shown, so it never appears empty.
    bubble->setVisible (true);
}

void OrbAudioParameter::updateBubbleText()
{
    if (bubble != nullptr)
        bubble->setText (getPopupText());
}

void OrbAudioParameter::deleteBubble()
{
    bubble.reset();
}

} // namespace quillon
