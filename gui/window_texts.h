#pragma once
// The main window's own texts.

namespace qelvo {

inline constexpr const char* kWindowTitle = "QELVO Grouper Version 1.1";

/// Three lines separated by carriage returns (the label shows them as line breaks).
inline constexpr const char* kInstructionText =
    "Instruction: Input file is required in .csv format with the following fields in order: \r"
    "Epino(treated as unique ID), Setting, Assessment Only, Age Group, Phase, Mhls, HonoscaItem 1-13, "
    "HonosItem 1-12, Honos65Item 1-12, LspItem 1-16\r"
    "Once the data is processed, a sample of grouping output will be displayed below for your quick review.";

inline constexpr const char* kStatusAtStart = "submit";
inline constexpr const char* kCreatedSuffix = " is created after grouping";
inline constexpr const char* kWarningTitle = "Warning";
inline constexpr const char* kWarningText = "Please select input file first (.csv format)";

}  // namespace qelvo
