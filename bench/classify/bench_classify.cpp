// Classifies a batch of made-up wire stories against 50 category keyword rules, as a source window does
// (body first, then title and cut while no category is found), and prints stories per second beside the
// same work done straight with Qt: one case fold per text and QString::contains per rule. A regular
// expression per keyword is printed too, as the way not to do it.
//
//   bench_classify [stories]        (default 2000)
#include "capture/config/cSourceText.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

struct Story
{
    QString title;
    QString cut;
    QString body;
};

const char *const kWords[] = {
    "the", "minister", "said", "on", "Tuesday", "that", "council", "plans", "for", "new", "roads", "were",
    "delayed", "after", "residents", "objected", "police", "reported", "an", "incident", "near", "harbour",
    "market", "prices", "rose", "sharply", "while", "unions", "met", "officials", "in", "capital", "hospital",
    "staff", "warned", "of", "further", "strikes", "weekend", "forecast", "showers", "district", "schools",
};

QString sentence(QRandomGenerator &random, int words)
{
    QStringList parts;
    for (int i = 0; i < words; ++i)
        parts.append(QLatin1String(kWords[random.bounded(int(std::size(kWords)))]));
    return parts.join(QLatin1Char(' '));
}

std::vector<Story> makeStories(int count)
{
    QRandomGenerator random(4711);
    std::vector<Story> stories;
    stories.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        Story story;
        story.title = sentence(random, 8);
        story.cut = sentence(random, 3);
        for (int line = 0; line < 30; ++line)
            story.body += sentence(random, 14) + QStringLiteral(".\r\n");
        // One story in four carries a keyword of a late rule, in a case of its own.
        if (i % 4 == 0)
            story.body.insert(story.body.size() / 2, QStringLiteral(" ShipWreck Forty-Nine "));
        stories.push_back(story);
    }
    return stories;
}

QList<CategoryCode> makeRules()
{
    QList<CategoryCode> rules;
    for (int i = 0; i < 50; ++i) {
        const qint32 fields = i % 3 == 0 ? ccfTitle : (i % 3 == 1 ? ccfBody : ccfBody | ccfCut);
        const qint32 match = i % 10 == 9 ? ccmStartsWith : ccmContains;
        rules.append(CategoryCode{QStringLiteral("Keyword%1 Phrase").arg(i), fields, match, qint16(100 + i)});
    }
    rules[48].SearchString = QStringLiteral("shipwreck forty-nine");
    rules[48].Fields = ccfBody;
    rules[48].MatchType = ccmContains;
    return rules;
}

// Passes over the stories until a second has gone by; returns stories per second. checksum receives the
// sum of the categories of one pass, so that two ways of classifying can be compared.
double storiesPerSecond(const std::vector<Story> &stories, const std::function<int(const Story &)> &classify,
                        long long &checksum)
{
    checksum = 0;
    for (const Story &story : stories)
        checksum += classify(story);
    QElapsedTimer timer;
    timer.start();
    qint64 classified = 0;
    long long sink = 0;
    do {
        for (const Story &story : stories)
            sink += classify(story);
        classified += qint64(stories.size());
    } while (timer.elapsed() < 1000);
    if (sink == -1)
        std::printf("\n");   // keeps the passes from being optimised away
    return double(classified) * 1000.0 / double(timer.elapsed());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : 2000;
    const std::vector<Story> stories = makeStories(count);
    const QList<CategoryCode> rules = makeRules();

    cSourceText text;
    for (const CategoryCode &rule : rules)
        text.AddCategoryCode(rule);
    const auto classifyWithSettings = [&](const Story &story) {
        int category = text.FindMatchingCategoryCatchWords(story.body, ccfBody);
        if (category == 0)
            category = text.FindMatchingCategoryCatchWords(story.title, ccfTitle);
        if (category == 0)
            category = text.FindMatchingCategoryCatchWords(story.cut, ccfCut);
        return category;
    };

    // The same work straight with Qt: fold each text once, then a plain search per rule.
    QStringList foldedRules;
    for (const CategoryCode &rule : rules)
        foldedRules.append(rule.SearchString.toCaseFolded());
    const auto firstMatch = [&](const QString &field, qint32 mask) {
        const QString folded = field.toCaseFolded();
        for (qsizetype i = 0; i < rules.size(); ++i) {
            if ((rules[i].Fields & mask) == 0)
                continue;
            const bool matches = rules[i].MatchType == ccmStartsWith ? folded.startsWith(foldedRules[i])
                                                                      : folded.contains(foldedRules[i]);
            if (matches)
                return int(rules[i].Category);
        }
        return 0;
    };
    const auto classifyPlain = [&](const Story &story) {
        int category = firstMatch(story.body, ccfBody);
        if (category == 0)
            category = firstMatch(story.title, ccfTitle);
        if (category == 0)
            category = firstMatch(story.cut, ccfCut);
        return category;
    };

    // A case-insensitive regular expression per keyword.
    std::vector<QRegularExpression> expressions;
    for (const CategoryCode &rule : rules)
        expressions.emplace_back(QRegularExpression::escape(rule.SearchString),
                                 QRegularExpression::CaseInsensitiveOption);
    const auto classifyRegex = [&](const Story &story) {
        for (qsizetype i = 0; i < rules.size(); ++i) {
            if ((rules[i].Fields & ccfBody) && expressions[size_t(i)].match(story.body).hasMatch())
                return int(rules[i].Category);
        }
        return 0;
    };

    long long settingsSum = 0;
    long long plainSum = 0;
    long long regexSum = 0;
    const double settings = storiesPerSecond(stories, classifyWithSettings, settingsSum);
    const double plain = storiesPerSecond(stories, classifyPlain, plainSum);
    const double regex = storiesPerSecond(stories, classifyRegex, regexSum);

    std::printf("%d stories of about %lld characters, %lld rules\n", count,
                static_cast<long long>(stories.front().body.size()), static_cast<long long>(rules.size()));
    std::printf("cSourceText::FindMatchingCategoryCatchWords  %12.0f stories/s\n", settings);
    std::printf("baseline: fold once + QString::contains    %12.0f stories/s  (ratio %.2f)\n", plain,
                settings / plain);
    std::printf("one regular expression per keyword          %12.0f stories/s  (ratio %.2f)\n", regex,
                settings / regex);
    if (settingsSum != plainSum)
        std::printf("warning: the two classifications disagree (%lld against %lld)\n", settingsSum, plainSum);
    return 0;
}
