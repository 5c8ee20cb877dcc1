#include "platform/EmbeddedResources.h"

#include <gtest/gtest.h>

TEST (EmbeddedResources, FindsFilesByOriginalNameAndNothingElse)
{
    EXPECT_TRUE (EmbeddedResources::listFileNames().contains ("Lato-Bold.ttf"));

    const auto font = EmbeddedResources::find ("Lato-Regular.ttf");
    ASSERT_TRUE (font.exists());
    EXPECT_GT (font.size, 1000);

    EXPECT_FALSE (EmbeddedResources::find ("no-such-file.svg").exists());
    EXPECT_TRUE (EmbeddedResources::find ("no-such-file.svg").asText().isEmpty());
}
