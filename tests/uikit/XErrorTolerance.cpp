// Kept apart from the test cases: the X headers define macros (None, Bool) that clash with GoogleTest.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

namespace loom7::test
{
void tolerateXErrors()
{
   #if JUCE_LINUX || JUCE_BSD
    // The X11 functions are looked up when JUCE first opens the display.
    juce::XWindowSystem::getInstance();
    juce::X11Symbols::getInstance()->xSetErrorHandler ([] (::Display*, XErrorEvent*) { return 0; });
   #endif
}
} // namespace loom7::test
