// The start-up dialogs' texts file as content ships it: any file must load or end in an exception of ours,
// and a loaded file answers a text or names the one it lacks.

#include "FuzzScratch.h"

#include "settings/Duskfall_DialogTexts.h"

#include "O_Exception.h"
#include "O_System.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Sys.setVerboseCallback([](const char*) {});
    const std::string path = FuzzScratch::write("dialogtexts.txt", data, size);
    Duskfall_DialogTexts texts;
    try {
        texts.load(path.c_str());
    } catch (O_Exception*) {
        return 0;
    }
    for (Duskfall_DialogTextBlock* block :
         {&texts.getMainDialogTexts(), &texts.getAdvancedDialogTexts(), &texts.getParentalLockDialogTexts(),
          &texts.getParentalPasswordDialogTexts()}) {
        try {
            block->getText("PlayButton");
        } catch (O_Exception*) {
            // An identifier the file lacks is the block's error, named; any other must not escape.
        }
    }
    return 0;
}
