// The result codes the game's loading steps report: S_OK, or E_FAIL (tested by sign).
#pragma once
#include <cstdint>

using HRESULT = int32_t;
constexpr HRESULT S_OK = 0;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
