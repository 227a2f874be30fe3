#include "ImageGenerator.h"
#include "PreviewComposer.h"

#include <iostream>
#include <stdexcept>

// Draws every picture of the interface with our own code.
//
//   VorluneImages --out DIR          writes every picture as DIR/<name>.png
//   VorluneImages --preview FILE     writes a composed picture of the main window to FILE, and the
//                                    same at half size (the editor's default) beside it as
//                                    <FILE name>-half.png, and a sheet of every other picture
//                                    as <FILE name>-sheet.png
//
// Both options may be given together.

namespace
{

bool writePng (const juce::File& file, const juce::Image& image)
{
    const auto data = ImageGenerator::encodePng (image);
    return file.replaceWithData (data.getData(), data.getSize());
}

} // namespace

int main (int argc, char** argv)
{
    juce::File outFolder, previewFile;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);

        if ((arg == "--out" || arg == "--preview") && i + 1 < argc)
        {
            const auto path = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
            (arg == "--out" ? outFolder : previewFile) = path;
        }
        else
        {
            std::cerr << "usage: VorluneImages [--out DIR] [--preview FILE]\n";
            return 2;
        }
    }

    if (outFolder == juce::File() && previewFile == juce::File())
    {
        std::cerr << "usage: VorluneImages [--out DIR] [--preview FILE]\n";
        return 2;
    }

    try
    {
        const auto pictures = ImageGenerator::drawAll();

        if (outFolder != juce::File())
        {
            if (! outFolder.createDirectory())
                throw std::runtime_error ("cannot create " + outFolder.getFullPathName().toStdString());

            for (auto& picture : pictures)
                if (! writePng (outFolder.getChildFile (picture.name + ".png"), picture.image))
                    throw std::runtime_error ("cannot write " + picture.name.toStdString());

            std::cout << pictures.size() << " pictures written to " << outFolder.getFullPathName() << "\n";
        }

        if (previewFile != juce::File())
        {
            const auto preview = PreviewComposer::mainWindow (pictures);
            const auto sibling = [&] (const char* suffix) {
                return previewFile.getSiblingFile (previewFile.getFileNameWithoutExtension() + suffix);
            };

            if (! writePng (previewFile, preview) || ! writePng (sibling ("-half.png"), PreviewComposer::scaled (preview, 0.5f))
                || ! writePng (sibling ("-sheet.png"), PreviewComposer::contactSheet (pictures)))
                throw std::runtime_error ("cannot write the preview");

            std::cout << "preview written to " << previewFile.getFullPathName() << "\n";
        }
    }
    catch (const std::exception& e)
    {
        std::cerr << "VorluneImages: " << e.what() << "\n";
        return 1;
    }

    return 0;
}
