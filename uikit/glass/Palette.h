#pragma once

// The kit's fixed colours. The kit and the product's views draw with these names only; they never change
// at run time. "At alpha N" in drawing code means colour.withAlpha ((juce::uint8) N).

#include <juce_graphics/juce_graphics.h>

namespace loom7::glass::palette
{
inline const juce::Colour background{0xff050608};   // window background
inline const juce::Colour textFaint{0xff4e555f};    // rotary ticks, sheet footer and scroll thumb
inline const juce::Colour ink{0xff0b0d11};          // bottom of tooltip and sheet cards
inline const juce::Colour textOnAccent{0xff0b0d11}; // text on accent fills
inline const juce::Colour rim{0xff272c35};          // rims of pills, knobs and cards; rotary track
inline const juce::Colour textMuted{0xff79818c};    // units, combo arrow, headers
inline const juce::Colour well{0xff0e1116};
inline const juce::Colour panelRaised{0xff1a1e25};
inline const juce::Colour frost{0xffc6d6e4};
inline const juce::Colour field{0xff1b1f26}; // fields, combo boxes, menus, pill and knob bodies
inline const juce::Colour busAccent{0xffffa033};
inline const juce::Colour cyan{0xff86d4f2};
inline const juce::Colour textBright{0xfff2f5f8}; // bright text, value labels, pointers
inline const juce::Colour white{0xffffffff};      // highlights, always with an alpha
inline const juce::Colour black{0xff000000};      // shadows, always with an alpha
inline const juce::Colour panel{0xff14161c};      // top of tooltip and sheet cards
inline const juce::Colour text{0xffc4cad3};       // normal text
inline const juce::Colour channelAccent{0xffff6a3a};
inline const juce::Colour glassTop{0xff242933}; // top of pill and knob gradients
inline const juce::Colour transparent{0x00000000};
} // namespace loom7::glass::palette
