// The pedal's pictures under the resource names the editor draws them by. The files
// in resources/ are named for what they show; this is the one place that says which
// file is which resource.
#pragma once

#include <BinaryData.h>

namespace BinaryData
{
inline const char* const& temp_binary_data_0 = labels_png; // label tapes and frame, 1440 x 800
inline constexpr int temp_binary_data_0Size = labels_pngSize;
inline const char* const& temp_binary_data_1 = knobcap_png; // knob cap with pointer, 521 x 527
inline constexpr int temp_binary_data_1Size = knobcap_pngSize;
inline const char* const& temp_binary_data_3 = ledoff_png; // unlit lamp, 35 x 35
inline constexpr int temp_binary_data_3Size = ledoff_pngSize;
inline const char* const& temp_binary_data_4 = ledon_png; // lit lamp, 35 x 35
inline constexpr int temp_binary_data_4Size = ledon_pngSize;
inline const char* const& temp_binary_data_5 = knobsheen_png; // spun-metal sheen, 363 x 367
inline constexpr int temp_binary_data_5Size = knobsheen_pngSize;
inline const char* const& temp_binary_data_6 = knobshadow_png; // knob drop shadow, 591 x 573
inline constexpr int temp_binary_data_6Size = knobshadow_pngSize;
inline const char* const& temp_binary_data_7 = knobshading_png; // knob shading disc, 521 x 527
inline constexpr int temp_binary_data_7Size = knobshading_pngSize;
inline const char* const& temp_binary_data_8 = enclosure_png; // enclosure photograph, 1440 x 800
inline constexpr int temp_binary_data_8Size = enclosure_pngSize;
inline const char* const& temp_binary_data_9 = toggleoff_png; // toggle, lever left, 200 x 200
inline constexpr int temp_binary_data_9Size = toggleoff_pngSize;
inline const char* const& temp_binary_data_10 = toggleon_png; // toggle, lever right, 200 x 200
inline constexpr int temp_binary_data_10Size = toggleon_pngSize;
} // namespace BinaryData
