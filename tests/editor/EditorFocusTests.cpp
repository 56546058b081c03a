// Keys in a real window: while a value entry has the keyboard focus, letters are typed, never shortcuts.
#include "tests/editor/EditorTestSupport.h"

#include "editor/views/ChannelView.h"
#include "tests/services/PresetUiSupport.h"

namespace
{
using palven::presets::testsupport::pumpUntil;

// Adds nothing to WindowTest; it only gives this case its own fixture name.
class EditorWindowTest : public palven::presets::testsupport::WindowTest
{
};

TEST_F (EditorWindowTest, TypingIntoAValueEntryOnlyTypes)
{
    VelkSummingAudioProcessor processor;
    auto editor = std::make_unique<VelkSummingAudioProcessorEditor> (processor);
    editor->addToDesktop (0);
    editor->setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return editor->isShowing(); }));

    auto* view = dynamic_cast<ChannelView*> (editor->getMainView());
    ASSERT_NE (view, nullptr);
    auto& entry = view->getOutputKnob().entry;
    entry.show();
    // The key checks below need the entry's text editor to hold the keyboard focus.
    ASSERT_TRUE (pumpUntil ([&] { return entry.getEditor().hasKeyboardFocus (false); }));

    const auto* bypass = processor.getParameters().getParameter ("bypass");
    // These letters are the bypass, mute, solo and A/B shortcuts of the shortcut table; each must
    // be refused by the editor and taken by the entry.
    for (const auto c : {'b', 'm', 's', 'a'})
    {
        const juce::KeyPress key (c, {}, static_cast<juce::juce_wchar> (c));
        EXPECT_FALSE (editor->keyPressed (key)) << c;
        EXPECT_TRUE (entry.getEditor().keyPressed (key)) << c;
    }
    EXPECT_EQ (bypass->getValue(), 0.0f);
    EXPECT_EQ (processor.getParameters().getParameter ("mute")->getValue(), 0.0f);
    EXPECT_FALSE (processor.isSoloed());
    // Only the end is checked, since the entry may already hold text before the typed letters.
    EXPECT_TRUE (entry.getEditor().getText().endsWith ("bmsa")) << entry.getEditor().getText();

    // Once the entry is closed the same key is a shortcut again.
    entry.hide();
    editor->grabKeyboardFocus();
    // keyPressed is called directly, so this checks the editor's shortcut handling once the entry
    // is hidden.
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('b')));
    EXPECT_EQ (bypass->getValue(), 1.0f);
    editor->removeFromDesktop();
}
} // namespace
