#pragma once

#include <gtest/gtest.h>

#include <ostream>

#include "Corvella/postprocess/LanguageWords.h"
#include "support/TestSupport.h"

namespace postprocesstest {

using corvella::NormalizationLanguage;
using corvella::NormalizationLanguages;

inline const NormalizationLanguages en{NormalizationLanguage::english};
inline const NormalizationLanguages fr{NormalizationLanguage::french};
inline const NormalizationLanguages de{NormalizationLanguage::german};
inline const NormalizationLanguages es{NormalizationLanguage::spanish};
inline const NormalizationLanguages pt{NormalizationLanguage::portuguese};
inline const NormalizationLanguages none{};
inline NormalizationLanguages operator+(NormalizationLanguages a, const NormalizationLanguages& b) {
    a.insert(b.begin(), b.end());
    return a;
}

// One row of a stage table: input, languages, expected output, and the transcript's language
// for the stages that ask for it.
struct Row {
    QString input;
    NormalizationLanguages languages;
    QString expected;
    corvella::TranscriptLanguage transcript = std::nullopt;
};

inline void PrintTo(const Row& r, std::ostream* os) {
    *os << r.input.toStdString();
}

inline std::string rowName(const ::testing::TestParamInfo<Row>& info) {
    return std::to_string(info.index);
}

}  // namespace postprocesstest
