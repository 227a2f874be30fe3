#include "ControlStrip.h"
#include "core/_Vorlune2AudioProcessor.h"
#include "ui/toolkit/_Vorlune2AudioProcessorEditor.h"

#include <cmath>
#include <cstdio>
#include <functional>

// Draws the editor of the real processor offscreen (no window on the desktop) and writes one PNG
// per named view into a folder:
//
//   VorluneSnapshot --out DIR [--scale 0.5|1] [--view NAME]...   (every view when none is named)
//   VorluneSnapshot --list
//
// A view is a name and a function that puts a freshly opened editor into the state to picture (a
// tab shown, an overlay open), or, for a view of loose components, a function that draws them. To
// picture another screen, add a row to the table in views().

namespace
{

struct View
{
    const char* name;
    const char* description;
    std::function<void (_Vorlune2AudioProcessor&, _Vorlune2AudioProcessorEditor&)> prepare;

    /** Set for views drawn without an editor: draws the picture at the scale. */
    std::function<juce::Image (_Vorlune2AudioProcessor&, double scale)> draw = {};
};

/** The strip of every control, in the product's look-and-feel, at the editor's scale. */
juce::Image drawControlStrip (_Vorlune2AudioProcessor& processor, double scale)
{
    ControlStrip strip;
    strip.setLookAndFeel (processor.getPluginState().getLookAndFeel());
    strip.drawRings();
    return strip.createComponentSnapshot (strip.getLocalBounds(), true, (float) scale);
}

const std::vector<View>& views()
{
    static const std::vector<View> table {
        { "main", "the main window as it opens", [] (_Vorlune2AudioProcessor&, _Vorlune2AudioProcessorEditor&) {} },
        { "controls", "every control in its states (knobs, meters, toggles, combo boxes, sliders)", nullptr, drawControlStrip },
    };

    return table;
}

const View* findView (const juce::String& name)
{
    for (auto& view : views())
        if (name == view.name)
            return &view;

    return nullptr;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream stream (file);

    if (! stream.openedOk())
        return false;

    juce::PNGImageFormat png;
    return png.writeImageToStream (image, stream) && stream.getStatus().wasOk();
}

/** Opens an editor on a fresh processor at the given scale, puts it into the view's state and
    draws it. */
juce::Image drawView (const View& view, double scale)
{
    _Vorlune2AudioProcessor processor;

    if (view.draw != nullptr)
        return view.draw (processor, scale);

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    auto& shell = dynamic_cast<_Vorlune2AudioProcessorEditor&> (*editor);

    // The size a corner drag to this scale would give.
    shell.applyBoundsToComponent (shell, { 0, 0, (int) (shell.getBaseWidth() * scale), (int) (shell.getBaseHeight() * scale) });
    view.prepare (processor, shell);

    // Controls refresh asynchronously: let those messages land before the picture is taken.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    auto image = shell.createComponentSnapshot (shell.getLocalBounds());

    processor.editorBeingDeleted (editor.get());
    editor.reset();
    return image;
}

int usage()
{
    std::fprintf (stderr, "usage: VorluneSnapshot --out DIR [--scale 0.5|1] [--view NAME]...\n"
                          "       VorluneSnapshot --list\n");
    return 2;
}

} // namespace

int main (int argc, char** argv)
{
    juce::File folder;
    double scale = 0.5;
    juce::StringArray chosen;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        const bool hasValue = i + 1 < argc;

        if (arg == "--list")
        {
            for (auto& view : views())
                std::printf ("%-16s %s\n", view.name, view.description);

            return 0;
        }

        if (arg == "--out" && hasValue)
            folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else if (arg == "--scale" && hasValue)
            scale = juce::String (argv[++i]).getDoubleValue();
        else if (arg == "--view" && hasValue)
            chosen.add (argv[++i]);
        else
            return usage();
    }

    if (folder == juce::File())
        return usage();

    // The editor's own limits: a third of the design size up to the design size.
    if (! std::isfinite (scale) || scale < quillon::OrbAudioProcessorEditor::minimumScale || scale > 1.0)
    {
        std::fprintf (stderr, "the scale must lie between 1/3 and 1\n");
        return 2;
    }

    for (auto& name : chosen)
    {
        if (findView (name) == nullptr)
        {
            std::fprintf (stderr, "no view named \"%s\" (see --list)\n", name.toRawUTF8());
            return 2;
        }
    }

    // The processors and editors made here must never read or write a real user's data folder
    // ("GUISize.txt", presets): JUCE finds the application-data folder through HOME ("~/.config").
    const auto scratch = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getChildFile ("vorlune-snapshot-" + juce::Uuid().toString());
    scratch.createDirectory();
    setenv ("XDG_CONFIG_HOME", scratch.getFullPathName().toRawUTF8(), 1);
    setenv ("HOME", scratch.getFullPathName().toRawUTF8(), 1);
    const juce::ScopeGuard removeScratch { [scratch] { scratch.deleteRecursively(); } };

    juce::ScopedJuceInitialiser_GUI juceInit;

    if (! folder.createDirectory())
    {
        std::fprintf (stderr, "could not create %s\n", folder.getFullPathName().toRawUTF8());
        return 1;
    }

    for (auto& view : views())
    {
        if (! chosen.isEmpty() && ! chosen.contains (view.name))
            continue;

        const auto file = folder.getChildFile (juce::String (view.name) + ".png");
        const auto image = drawView (view, scale);

        if (! writePng (image, file))
        {
            std::fprintf (stderr, "could not write %s\n", file.getFullPathName().toRawUTF8());
            return 1;
        }

        std::printf ("%s: %d x %d\n", file.getFullPathName().toRawUTF8(), image.getWidth(), image.getHeight());
    }

    return 0;
}
