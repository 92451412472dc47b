// The system's reasons in French: the encoders' own text for every error
// a user can meet, and for the others the system's, in the user's language.
#include "support.h"

#include "cli/oserror.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <locale.h>
#include <string>

namespace enctest {

struct ErrnoCase {
    const char* name;
    int err;
};

using SystemErrors = CaseTest<ErrnoCase>;

TEST_P(SystemErrors, HaveAFrenchText)
{
    const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    ASSERT_NE(c, locale_t{});
    const std::string english = strerror_l(GetParam().err, c);
    freelocale(c);
    const std::string text = enc::describeError(GetParam().err);
    EXPECT_FALSE(text.empty());
    EXPECT_NE(text, english);
}

INSTANTIATE_TEST_SUITE_P(
    Encoders, SystemErrors,
    testing::Values(ErrnoCase{"ELOOP", ELOOP}, ErrnoCase{"EACCES", EACCES}, ErrnoCase{"EPERM", EPERM},
                    ErrnoCase{"ENOSPC", ENOSPC}, ErrnoCase{"EDQUOT", EDQUOT}, ErrnoCase{"EFBIG", EFBIG},
                    ErrnoCase{"EROFS", EROFS}, ErrnoCase{"ENAMETOOLONG", ENAMETOOLONG}, ErrnoCase{"ENOTDIR", ENOTDIR},
                    ErrnoCase{"EISDIR", EISDIR}, ErrnoCase{"EMFILE", EMFILE}, ErrnoCase{"ENFILE", ENFILE},
                    ErrnoCase{"EIO", EIO}, ErrnoCase{"ENOENT", ENOENT}, ErrnoCase{"EEXIST", EEXIST},
                    ErrnoCase{"EXDEV", EXDEV}, ErrnoCase{"EMLINK", EMLINK}, ErrnoCase{"ETXTBSY", ETXTBSY},
                    ErrnoCase{"EBUSY", EBUSY}, ErrnoCase{"ENXIO", ENXIO}, ErrnoCase{"ESTALE", ESTALE},
                    ErrnoCase{"ENOMEM", ENOMEM}, ErrnoCase{"EINVAL", EINVAL}, ErrnoCase{"ENOTSUP", ENOTSUP}),
    CaseName());

// Any other error: the system's text in the user's language, accents
// whole (the character set is the user's too), under a French locale
// built for the test. The locale is taken in a process of its own
// (describeerror), never in the test's.
TEST(SystemErrorsElse, FollowTheUsersLocale)
{
    TempFolder locales;
    const Outcome made = run("/usr/bin/localedef", {"-i", "fr_FR", "-f", "UTF-8", (locales / "fr_FR.UTF-8").string()},
                             locales.path());
    if (made.exitCode != 0 && made.exitCode != 1) // 1: warnings only
        GTEST_SKIP() << "no French locale to build (package locales): " << made.err;
    RunOptions french;
    french.environment = {"LOCPATH=" + locales.path().string(), "LC_ALL=fr_FR.UTF-8"};
    const Outcome r = run(DESCRIBEERROR_PATH, {std::to_string(ECONNREFUSED), std::to_string(ECHILD)}, locales.path(), french);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Connexion refusée\nAucun processus enfant\n");
}

} // namespace enctest
