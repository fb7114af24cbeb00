#pragma once

// Shared by the common library's database tests: each case runs once per engine on a fresh database
// (OPEN_SCRATCH, INSTANTIATE_FOR_ENGINES and columnValues come with the data layer's test support), with
// the message boxes of earlier cases forgotten.
#include "tests/platform/sql/SqlTestSupport.h"

#include "ScriptedPrompter.h"

#include <QStringList>

class CommonDbTest : public SqlEngineTest
{
protected:
    void SetUp() override { testsupport::prompts().clear(); }
};

// The texts of the message boxes shown since the case began.
inline QStringList promptTexts()
{
    QStringList texts;
    for (const platform::PromptRecord &record : testsupport::prompts().shown())
        texts << record.text;
    return texts;
}
