// ruvalo_gen: writes large, realistic directory files for the benchmarks.
//
//   ruvalo_gen town N OUT [--utf8] [--seed S] [--shuffle]
//   ruvalo_gen registry N DIR [--seed S]
//   ruvalo_gen numbers N OUT [--seed S]
//
// N lines of "region#district#town#code": Windows-1251 with CR LF by default,
// UTF-8 with LF with --utf8 (the same lines, for the command-line anchors
// sort and grep). Regions start with Russia's real subjects and go on with
// made-up ones; districts and towns are built from Russian name parts, so
// the text has the letter mix, lengths and grouping of a real directory. A
// few '$' comments, blank lines and lines that differ from an earlier one
// only in letter case are mixed in. The output depends only on N and the
// seed, so runs on different machines see the same file.
//
// registry writes the numbering registry's four open-data files into DIR
// (ABC-3xx.csv, ABC-4xx.csv, ABC-8xx.csv, DEF-9xx.csv; N rows in all, split
// as in the real registry): UTF-8 with a byte-order mark, ';' between fields,
// consecutive ranges of each code with operators' legal names in quotes and
// territories in "settlement|municipality|subject" form.
//
// numbers writes N telephone numbers, one a line (UTF-8, LF), as a call list
// pasted into "ruvalo --number -" would hold them: Russian mobiles of the
// shipped registry's codes and town numbers of real codes in every written
// form people use, foreign numbers (NANP, Europe, Asia), local numbers and
// garbage (words, too few or too many digits).

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Russian federal subjects, as they head the shipped town list.
const char *const RealRegions[] = {
    "Алтайский край",
    "Амурская область",
    "Архангельская область",
    "Астраханская область",
    "Белгородская область",
    "Брянская область",
    "Владимирская область",
    "Волгоградская область",
    "Вологодская область",
    "Воронежская область",
    "Еврейская автономная область",
    "Забайкальский край",
    "Ивановская область",
    "Иркутская область",
    "Кабардино-Балкарская Республика",
    "Калининградская область",
    "Калужская область",
    "Камчатский край",
    "Карачаево-Черкесская Республика",
    "Кемеровская область - Кузбасс",
    "Кировская область",
    "Костромская область",
    "Краснодарский край",
    "Красноярский край",
    "Курганская область",
    "Курская область",
    "Ленинградская область",
    "Липецкая область",
    "Магаданская область",
    "Москва",
    "Московская область",
    "Мурманская область",
    "Ненецкий автономный округ",
    "Нижегородская область",
    "Новгородская область",
    "Новосибирская область",
    "Омская область",
    "Оренбургская область",
    "Орловская область",
    "Пензенская область",
    "Пермский край",
    "Приморский край",
    "Псковская область",
    "Республика Адыгея",
    "Республика Алтай",
    "Республика Башкортостан",
    "Республика Бурятия",
    "Республика Дагестан",
    "Республика Ингушетия",
    "Республика Калмыкия",
    "Республика Карелия",
    "Республика Коми",
    "Республика Марий Эл",
    "Республика Мордовия",
    "Республика Саха (Якутия)",
    "Республика Северная Осетия - Алания",
    "Республика Татарстан",
    "Республика Тыва",
    "Республика Хакасия",
    "Ростовская область",
    "Рязанская область",
    "Самарская область",
    "Санкт-Петербург",
    "Саратовская область",
    "Сахалинская область",
    "Свердловская область",
    "Смоленская область",
    "Ставропольский край",
    "Тамбовская область",
    "Тверская область",
    "Томская область",
    "Тульская область",
    "Тюменская область",
    "Удмуртская Республика",
    "Ульяновская область",
    "Хабаровский край",
    "Ханты-Мансийский автономный округ - Югра",
    "Челябинская область",
    "Чеченская Республика",
    "Чувашская Республика - Чувашия",
    "Чукотский автономный округ",
    "Ямало-Ненецкий автономный округ",
    "Ярославская область",
};

// Name parts, lower case. Town = [prefix] root suffix; a region or district
// adjective = root + "ская"/"ский".
const char *const Prefixes[] = {"Ново", "Старо", "Верхне", "Нижне", "Красно", "Бело",   "Больше", "Мало",
                                "Сухо", "Черно", "Быстро", "Долго", "Круто",  "Средне", "Усть-",  "Кара"};
const char *const Roots[] = {
    "берез",  "сосн",   "ключ",   "кам",      "озер",    "луг",    "гор",    "пол",    "рыб",      "лип",
    "дуб",    "ольх",   "ивн",    "клен",     "кедр",    "ясн",    "тих",    "свет",   "добр",     "слав",
    "бор",    "мох",    "рудн",   "медвед",   "волч",    "лис",    "журавл", "лебяж",  "сокол",    "гус",
    "ряб",    "калин",  "малин",  "смородин", "ельн",    "осин",   "троиц",  "покров", "вознесен", "никол",
    "михайл", "петр",   "иван",   "алексе",   "дмитр",   "андре",  "григор", "семен",  "васил",    "федор",
    "кузнец", "мельн",  "кирпич", "солон",    "песч",    "глин",   "камыш",  "тростн", "ручь",     "родник",
    "ёлкин",  "заозер", "подгор", "заречн",   "приволж", "черемш", "шишк",   "бугр",   "холм",     "степн",
    "талиц",  "ирбит",  "кыштым", "тавд",     "шадр",    "куед",   "бардым", "сарап",  "чайк",     "зюзин",
};
const char *const Suffixes[] = {"ово", "ево", "ино", "ка",  "овка", "евка", "ное",  "ск",  "овск", "ец",
                                "ица", "ище", "ье",  "иха", "ая",   "ый",   "инск", "ань", "угол", "овое"};
const char *const RegionKinds[] = {"ская область", "ский край", "ская область", "ская область"};

std::uint64_t g_state = 0;

// splitmix64: the same numbers with every compiler and library.
std::uint64_t next()
{
    std::uint64_t z = (g_state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}
int below(int n)
{
    return int(next() % std::uint64_t(n));
}
bool chance(int percent)
{
    return below(100) < percent;
}
template<typename T, std::size_t N> const T &pick(const T (&items)[N])
{
    return items[below(int(N))];
}

// Cyrillic lower to upper and back, on UTF-8 two-byte sequences (Latin bytes
// are left alone; the names are Cyrillic).
std::string capitalized(std::string s)
{
    auto *b = reinterpret_cast<unsigned char *>(s.data());
    if (s.size() >= 2 && b[0] == 0xD0 && b[1] >= 0xB0 && b[1] <= 0xBF) {
        b[1] -= 0x20; // а..п
    } else if (s.size() >= 2 && b[0] == 0xD1 && b[1] >= 0x80 && b[1] <= 0x8F) {
        b[0] = 0xD0; // р..я
        b[1] += 0x20;
    } else if (s.size() >= 2 && b[0] == 0xD1 && b[1] == 0x91) {
        b[0] = 0xD0; // ё
        b[1] = 0x81;
    }
    return s;
}

std::string changedCase(const std::string &s, bool upper)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out += char(upper ? std::toupper(c) : std::tolower(c));
        } else if (i + 1 < s.size() && (c == 0xD0 || c == 0xD1)) {
            const auto d = static_cast<unsigned char>(s[i + 1]);
            unsigned cp = ((c & 0x1F) << 6) | (d & 0x3F);
            if (upper && cp >= 0x430 && cp <= 0x44F)
                cp -= 0x20;
            else if (upper && cp == 0x451)
                cp = 0x401;
            else if (!upper && cp >= 0x410 && cp <= 0x42F)
                cp += 0x20;
            else if (!upper && cp == 0x401)
                cp = 0x451;
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
            ++i;
        } else {
            out += char(c);
        }
    }
    return out;
}

std::string townName()
{
    std::string root = pick(Roots);
    std::string name;
    if (chance(50)) {
        const std::string prefix = pick(Prefixes);
        name = prefix + (prefix.back() == '-' ? capitalized(root) : root);
    } else {
        name = capitalized(root);
    }
    name += pick(Suffixes);
    if (chance(4))
        name = (chance(50) ? "Малые " : "Большие ") + name;
    else if (chance(3))
        name += "-на-" + capitalized(pick(Roots)) + "и";
    else if (chance(8))
        name = "пос. " + name;
    else if (chance(8))
        name = "с. " + name;
    return name;
}

std::string regionName(int index)
{
    constexpr int RealCount = int(sizeof RealRegions / sizeof *RealRegions);
    if (index < RealCount)
        return RealRegions[index];
    if (chance(20))
        return "Республика " + capitalized(pick(Roots)) + "ия";
    return capitalized(pick(Roots)) + pick(RegionKinds);
}

std::string districtName()
{
    if (chance(30))
        return capitalized(pick(Roots)) + "ский район";
    return townName();
}

// UTF-8 (Cyrillic and ASCII only) to Windows-1251.
std::string toCp1251(const std::string &s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80 || i + 1 >= s.size()) {
            out += char(c);
            continue;
        }
        const unsigned cp = ((c & 0x1F) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3F);
        ++i;
        if (cp >= 0x410 && cp <= 0x44F)
            out += char(0xC0 + (cp - 0x410));
        else if (cp == 0x401)
            out += char(0xA8);
        else if (cp == 0x451)
            out += char(0xB8);
        else
            out += '?';
    }
    return out;
}

struct Options
{
    long lines = 0;
    const char *out = nullptr;
    bool utf8 = false;
    bool shuffle = false;
    std::uint64_t seed = 1251;
};

int usage()
{
    std::fprintf(stderr,
                 "usage: ruvalo_gen town N OUT [--utf8] [--seed S] [--shuffle]\n"
                 "       ruvalo_gen registry N DIR [--seed S]\n"
                 "       ruvalo_gen numbers N OUT [--seed S]\n");
    return 2;
}

const char *const OperatorNames[] = {"ПАО \"Ростелеком\"",
                                     "ПАО \"Мобильные ТелеСистемы\"",
                                     "ПАО \"МегаФон\"",
                                     "ПАО \"ВымпелКом\"",
                                     "ООО \"Т2 Мобайл\"",
                                     "ООО \"Скартел\"",
                                     "АО \"Компания ТрансТелеКом\"",
                                     "ООО \"Газпром телеком\"",
                                     "ПАО \"Московская городская телефонная сеть\"",
                                     "АО \"Эр-Телеком Холдинг\""};
const char *const OperatorInns[] = {"7707049388", "7740000076", "7812014560", "7713076301", "7743895280",
                                    "7701725181", "7709219099", "7740000020", "7710016640", "5902202276"};
// Shares of the rows per file (ABC-3xx, ABC-4xx, ABC-8xx, DEF-9xx), per mille,
// as the real registry has them: most ranges are small town blocks.
const int FileShares[] = {340, 240, 380, 40};
const char *const FileNames[] = {"ABC-3xx.csv", "ABC-4xx.csv", "ABC-8xx.csv", "DEF-9xx.csv"};
const int FileDigits[] = {3, 4, 8, 9};

int writeRegistry(long rows, const char *dir)
{
    // A small operator, in quotes with doubled quotes inside, now and then.
    std::vector<std::string> operators(std::begin(OperatorNames), std::end(OperatorNames));
    std::vector<std::string> inns(std::begin(OperatorInns), std::end(OperatorInns));
    for (int i = 0; i < 400; ++i) {
        operators.push_back("\"ООО \"\"" + capitalized(std::string(pick(Roots)) + pick(Suffixes))
                            + "-Телеком\"\"\"");
        inns.push_back(std::to_string(1000000000ULL + next() % 8999999999ULL));
    }
    for (int file = 0; file < 4; ++file) {
        const long fileRows = rows * FileShares[file] / 1000;
        const std::string path = std::string(dir) + "/" + FileNames[file];
        std::FILE *f = std::fopen(path.c_str(), "wb");
        if (!f) {
            std::perror(path.c_str());
            return 1;
        }
        std::string buffer = "\xEF\xBB\xBFАВС/ DEF;От;До;Емкость;Оператор;Регион;Территория ГАР;ИНН\n";
        // Codes of the file in turn; each code's numbers are cut into
        // consecutive ranges from 0000000 up.
        const int codes = file == 3 ? 90 : 100;
        const long perCode = std::max(1L, fileRows / codes);
        long written = 0;
        for (int c = 0; c < codes && written < fileRows; ++c) {
            const int code = FileDigits[file] * 100 + (file == 3 ? 10 : 0) + c;
            const std::string subject = regionName(below(85));
            const long step = std::max(1L, 10000000L / perCode);
            long from = 0;
            for (long r = 0; r < perCode && written < fileRows && from < 10000000L; ++r) {
                const long to = std::min(9999999L, from + std::max(0L, step - 1 - below(int(step / 4 + 1))));
                const int op = chance(70) ? below(10) : 10 + below(400);
                char numbers[64];
                std::snprintf(numbers, sizeof numbers, "%d;%07ld;%07ld;%ld;", code, from, to, to - from + 1);
                buffer += numbers;
                buffer += operators[std::size_t(op)];
                buffer += ";-;";
                if (file == 3) {
                    buffer += subject;
                } else if (chance(50)) {
                    buffer
                        += (chance(30) ? "г. " : "с. ") + townName() + '|' + districtName() + '|' + subject;
                } else {
                    // Many rows name the subject alone.
                    buffer += subject;
                }
                buffer += ';';
                buffer += inns[std::size_t(op)];
                buffer += '\n';
                from = to + 1;
                ++written;
                if (buffer.size() > (1 << 20)) {
                    std::fwrite(buffer.data(), 1, buffer.size(), f);
                    buffer.clear();
                }
            }
        }
        std::fwrite(buffer.data(), 1, buffer.size(), f);
        if (std::fclose(f) != 0) {
            std::perror(path.c_str());
            return 1;
        }
    }
    return 0;
}

// The digits of n written as a fixed number of digits.
std::string digits(std::uint64_t n, int count)
{
    std::string text(std::size_t(count), '0');
    for (int i = count - 1; i >= 0; --i, n /= 10)
        text[std::size_t(i)] = char('0' + n % 10);
    return text;
}

// A ten-digit Russian number (code + seven digits) in one of the written forms.
std::string writtenRussian(const std::string &code, const std::string &rest, std::uint64_t form)
{
    const std::string a = rest.substr(0, rest.size() - 4);
    const std::string b = rest.substr(rest.size() - 4, 2);
    const std::string c = rest.substr(rest.size() - 2);
    switch (form % 6) {
    case 0:
        return "+7 " + code + " " + a + "-" + b + "-" + c;
    case 1:
        return "8 (" + code + ") " + a + "-" + b + "-" + c;
    case 2:
        return "8" + code + rest;
    case 3:
        return "+7" + code + rest;
    case 4:
        return "8-" + code + "-" + a + "-" + b + "-" + c;
    default:
        return "7 " + code + " " + a + " " + b + " " + c;
    }
}

int writeNumbers(long count, const char *path)
{
    static const char *const MobileCodes[] = {"900", "902", "903", "904", "912", "914", "915", "916", "917",
                                              "919", "921", "925", "926", "950", "951", "958", "977", "999"};
    static const char *const TownCodes[] = {"342",   "343",  "383", "391", "395", "4012", "4112",
                                            "41154", "4162", "495", "499", "812", "8442", "3852"};
    static const char *const Foreign[]
        = {"+1 212 555 ",   "+1 (415) 555-",    "+1 876 555 ",  "+49 30 123",  "+44 20 7946 ",
           "0033 1 42 68 ", "8 10 86 10 6552 ", "+375 17 222 ", "+7 727 123 ", "+81 3 3224 "};
    static const char *const Garbage[]
        = {"позвоните мне", "12-34",           "+7 912 345-67-89-00", "Пермь",
           "тел.",          "8 123 456 78 90", "+99 123 4567",        "доб. 12"};
    std::FILE *f = std::fopen(path, "wb");
    if (!f) {
        std::perror(path);
        return 1;
    }
    std::string buffer;
    for (long i = 0; i < count; ++i) {
        const std::uint64_t r = next();
        const int kind = int(r % 100);
        std::string line;
        if (kind < 50) {
            const char *code = MobileCodes[(r >> 8) % std::size(MobileCodes)];
            line = writtenRussian(code, digits(r >> 16, 7), r >> 40);
        } else if (kind < 72) {
            const std::string code = TownCodes[(r >> 8) % std::size(TownCodes)];
            line = writtenRussian(code.substr(0, 3),
                                  code.substr(3) + digits(r >> 16, 7 - int(code.size()) + 3), r >> 40);
        } else if (kind < 87) {
            line = std::string(Foreign[(r >> 8) % std::size(Foreign)]) + digits(r >> 16, 4);
        } else if (kind < 93) {
            line = digits(r >> 16, 3) + "-" + digits(r >> 32, 2) + "-" + digits(r >> 48, 2);
        } else {
            line = Garbage[(r >> 8) % std::size(Garbage)];
        }
        buffer += line;
        buffer += '\n';
        if (buffer.size() > (1 << 20)) {
            std::fwrite(buffer.data(), 1, buffer.size(), f);
            buffer.clear();
        }
    }
    std::fwrite(buffer.data(), 1, buffer.size(), f);
    if (std::fclose(f) != 0) {
        std::perror(path);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    Options opt;
    // The generators that take only a count, a target and a seed.
    const struct
    {
        const char *name;
        int (*write)(long, const char *);
    } seededOnly[] = {{"registry", writeRegistry}, {"numbers", writeNumbers}};
    for (const auto &mode : seededOnly) {
        if (argc < 4 || std::strcmp(argv[1], mode.name) != 0)
            continue;
        char *countEnd = nullptr;
        const long count = std::strtol(argv[2], &countEnd, 10);
        if (*countEnd != '\0' || count < 0)
            return usage();
        for (int i = 4; i < argc; ++i) {
            if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc)
                opt.seed = std::strtoull(argv[++i], nullptr, 10);
            else
                return usage();
        }
        g_state = opt.seed;
        return mode.write(count, argv[3]);
    }
    if (argc < 4 || std::strcmp(argv[1], "town") != 0)
        return usage();
    char *end = nullptr;
    opt.lines = std::strtol(argv[2], &end, 10);
    if (*end != '\0' || opt.lines < 0)
        return usage();
    opt.out = argv[3];
    for (int i = 4; i < argc; ++i) {
        if (std::strcmp(argv[i], "--utf8") == 0)
            opt.utf8 = true;
        else if (std::strcmp(argv[i], "--shuffle") == 0)
            opt.shuffle = true;
        else if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc)
            opt.seed = std::strtoull(argv[++i], nullptr, 10);
        else
            return usage();
    }
    g_state = opt.seed;

    std::vector<std::string> lines;
    lines.reserve(std::size_t(opt.lines));
    lines.push_back("$ town.txt: междугородные коды (сгенерировано для замеров скорости)");
    lines.push_back("$ Формат записи: субъект#район#город#код");

    // About 8,000 lines per region and 40 per district, like the densest
    // regions of the real list.
    const int regionCount = std::max(1, int(opt.lines / 8000));
    long region = 0;
    while (long(lines.size()) < opt.lines) {
        const std::string regionText = regionName(int(region % std::max(1, regionCount)));
        const int regionCode = 300 + below(600);
        const int districts = 150 + below(100);
        for (int d = 0; d < districts && long(lines.size()) < opt.lines; ++d) {
            const std::string district = districtName();
            const int districtCode = regionCode * 10 + below(10);
            const int towns = 20 + below(40);
            for (int t = 0; t < towns && long(lines.size()) < opt.lines; ++t) {
                std::string code;
                if (t == 0 && d == 0)
                    code = std::to_string(regionCode);
                else if (t == 0)
                    code = std::to_string(districtCode);
                else
                    code = std::to_string(districtCode * 10 + below(10));
                std::string line
                    = regionText + '#' + district + '#' + (t == 0 ? district : townName()) + '#' + code;
                if (chance(1) && chance(5))
                    line = "  " + line + " \t"; // blanks the loader trims
                lines.push_back(std::move(line));
                // A later line that differs only in letter case.
                if (below(5000) == 0 && long(lines.size()) < opt.lines)
                    lines.push_back(changedCase(lines.back(), chance(50)));
                if (below(50000) == 0 && long(lines.size()) < opt.lines)
                    lines.push_back(chance(50) ? "$ проверить коды района " + district : "   $ устарело");
                if (below(100000) == 0 && long(lines.size()) < opt.lines)
                    lines.push_back("");
            }
        }
        ++region;
    }
    lines.resize(std::size_t(opt.lines));
    if (opt.shuffle) {
        for (std::size_t i = lines.size(); i > 1; --i)
            std::swap(lines[i - 1], lines[std::size_t(next() % i)]);
    }

    std::FILE *f = std::fopen(opt.out, "wb");
    if (!f) {
        std::perror(opt.out);
        return 1;
    }
    std::string buffer;
    for (const std::string &line : lines) {
        if (opt.utf8) {
            buffer += line;
            buffer += '\n';
        } else {
            buffer += toCp1251(line);
            buffer += "\r\n";
        }
        if (buffer.size() > (1 << 20)) {
            std::fwrite(buffer.data(), 1, buffer.size(), f);
            buffer.clear();
        }
    }
    std::fwrite(buffer.data(), 1, buffer.size(), f);
    if (std::fclose(f) != 0) {
        std::perror(opt.out);
        return 1;
    }
    return 0;
}
