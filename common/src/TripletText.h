#pragma once
// The names the triplet log writes: data groups, data argument types,
// messages, return and condition codes. A value without a name is written
// "unknown: <decimal>"; the log takes every blank out of a triplet and of
// the two code names, so it appears as "unknown:<decimal>".
#include "twain/Types.h"

#include <string>

std::string DataGroupText(TW_UINT32 dg);
std::string DataArgumentTypeText(TW_UINT16 dat);
std::string MessageText(TW_UINT16 msg);
std::string ReturnCodeText(TW_UINT16 rc);
std::string ConditionCodeText(TW_UINT16 cc);

// `text` without any blank.
std::string WithoutBlanks(std::string text);
