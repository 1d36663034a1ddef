// Numbers keep the decimal point whatever the environment's locale: the toolkit's application
// object takes LC_NUMERIC from the environment, while the program formats and reads numbers with
// printf and atof.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <langinfo.h>
#include <locale.h>

#include "platform/ui/winapp.h"

TEST(DecimalPoint, NumbersKeepThePointOnceTheApplicationExists) {
    platform::EnsureGuiApplication();
    char text[16];
    std::snprintf(text, sizeof text, "%0.1f", -100.0);
    EXPECT_STREQ(text, "-100.0");
    EXPECT_DOUBLE_EQ(std::atof("12.5"), 12.5);
}

// The CTest runs under a decimal-comma locale name it here: without that locale installed they
// would prove nothing.
TEST(DecimalPoint, TheCommaLocaleOfThisRunIsInstalled) {
    const char* wanted = std::getenv("QMX_COMMA_LOCALE");
    if (!wanted)
        GTEST_SKIP() << "not a run under a decimal-comma locale";
    locale_t locale = newlocale(LC_NUMERIC_MASK, wanted, nullptr);
    ASSERT_NE(locale, nullptr) << wanted << " is not installed; `make deps` generates it";
    EXPECT_STREQ(nl_langinfo_l(RADIXCHAR, locale), ",");
    freelocale(locale);
}
