#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

namespace quillon
{

/** Writes the standalone program's settings file in place of JUCE's settings class.

    JUCE's juce::PropertiesFile writes through juce::XmlElement::writeTo, which on a full disk moves
    a cut-off file over the settings and reports success: the user's last sound and devices are
    then lost at the next start. Its save() is not virtual and it saves from its own timer, from
    saveIfNeeded() and from its destructor, so the program's settings are opened with
    withoutJuceSaving(), which makes every one of those a no-op (Options::doNotSave), and this class
    writes the file instead, through SafeFileWriter, in exactly JUCE's format: a "PROPERTIES" root
    with one "VALUE" child per key, holding "name" and "val", or the value as a nested element when
    it parses as XML (JUCE's own test), with JUCE's default text format. Files JUCE wrote load as
    before, and files written here are byte for byte what JUCE would have written.

    As JUCE's class did, it writes a few seconds after the last change while the program runs; the
    program calls saveIfNeeded() on the way out and reports a failure there.

    [message thread] Everything, the settings' changes included.
*/
class StandaloneSettingsWriter : private juce::ChangeListener,
                                 private juce::Timer
{
public:
    /** The delay between a change and the write that follows it, as JUCE's default. */
    static constexpr int millisecondsBeforeSaving = 3000;

    /** The options with JUCE's own writing switched off: give these to the settings class. */
    static juce::PropertiesFile::Options withoutJuceSaving (juce::PropertiesFile::Options options);

    /** Writes settings (opened with withoutJuceSaving()) when they change; not owned. */
    explicit StandaloneSettingsWriter (juce::PropertiesFile& settings);
    ~StandaloneSettingsWriter() override;

    /** Writes the file when a value changed since the last write that worked; ok when nothing
        needed writing. A failure leaves the earlier file byte-identical and says why. */
    juce::Result saveIfNeeded();

    /** Writes the file now. */
    juce::Result save();

    /** The document JUCE's settings class would write for these values. */
    static std::unique_ptr<juce::XmlElement> createDocument (juce::PropertySet& values);

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;

    juce::PropertiesFile& settings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneSettingsWriter)
};

} // namespace quillon
