#pragma once

#include <juce_core/juce_core.h>

namespace quillon
{

/** Replaces a file whole or not at all, and says why when it cannot.

    JUCE's own writers take a short write for success: its file stream drops what a final write
    could not place, its XML writer then moves the cut-off temporary file over the user's file and
    answers true, and File::copyFileTo() deletes the target before it copies. On a full disk or
    quota the user's file is then lost while the save is reported as done.

    This writer puts the complete new content into a hidden temporary file beside the target (same
    folder, so the final rename is atomic), checks every write, the sync to the disk and the
    temporary file's final size against the bytes meant, and only then renames it over the target.
    On any failure the temporary file goes and the target is left byte for byte as it was.

    Use it as a stream and finish with commit(), or through the one-call helpers below. Written
    files are byte-identical to what JUCE's writers produce from the same content (the XML helper
    writes with XmlElement::writeTo's own stream code).

    [any thread] One object belongs to one thread; the helpers keep no state.
*/
class SafeFileWriter : public juce::OutputStream
{
public:
    /** Opens a new hidden temporary file beside target; getStatus() fails when that did not work.
        A target that is a symbolic link to a file is written through: the file it leads to is
        replaced (the temporary file lies beside that file) and the link stays; a failure's reason
        then names the file the link leads to. */
    explicit SafeFileWriter (const juce::File& target);

    /** Removes the temporary file unless commit() moved it into place. */
    ~SafeFileWriter() override;

    /** The file replaced by commit(): the one named, or the file a link of that name leads to. */
    const juce::File& getTarget() const noexcept { return target; }

    /** Ok until the first failure (opening the temporary file or a write); then that failure. */
    const juce::Result& getStatus() const noexcept { return status; }

    /** Writes what is still buffered, syncs the temporary file to the disk, checks that it holds
        every byte written and renames it over the target. On any failure, or after an earlier
        failed write, the temporary file is removed, the target stays as it was and the reason is
        returned (see describeError()). Call it once; later writes fail. */
    juce::Result commit();

    //==============================================================================
    /** Buffers or writes the bytes; false (and getStatus() tells why) once a write failed. */
    bool write (const void* data, size_t numBytes) override;

    /** Writes the buffered bytes to the temporary file (commit() also syncs them to the disk). */
    void flush() override;

    /** Bytes written so far. */
    juce::int64 getPosition() override { return position; }

    /** The writer only appends: true only for the current position. */
    bool setPosition (juce::int64 newPosition) override { return newPosition == position; }

    //==============================================================================
    /** Replaces target with these bytes (an empty file for none). */
    static juce::Result replaceWithData (const juce::File& target, const void* data, size_t numBytes);

    /** Replaces target with the text as UTF-8, without a byte-order mark, its line ends as they are. */
    static juce::Result replaceWithText (const juce::File& target, const juce::String& text);

    /** Replaces target with the element as XML text in that format: the bytes
        juce::XmlElement::writeTo (File, format) writes. */
    static juce::Result replaceWithXml (const juce::File& target, const juce::XmlElement& xml,
                                        const juce::XmlElement::TextFormat& format = {});

    /** Replaces target with a copy of source. A source that cannot be read in full fails. */
    static juce::Result copyFile (const juce::File& source, const juce::File& target);

    /** A reason for the user for a C error number, to follow "could not be saved: ". A full disk, a
        quota and the file-size limit all read "there is not enough room on the disk". */
    static juce::String describeError (int errorNumber);

    /** How a temporary file's name ends; it also starts with a dot, so folder scans skip it. */
    static constexpr const char* temporarySuffix = ".partial";

private:
    void fail (const juce::String& reason);
    bool writeToFile (const void* data, size_t numBytes);
    void closeFile();

    juce::File named, target, temporary; // target: named, or the file a link of that name leads to
    juce::Result status { juce::Result::ok() };
    juce::HeapBlock<char> buffer;
    size_t bytesInBuffer = 0;
    juce::int64 position = 0;
    bool committed = false;

#if JUCE_WINDOWS
    std::unique_ptr<juce::FileOutputStream> stream;
#else
    int descriptor = -1;
#endif

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SafeFileWriter)
};

} // namespace quillon
