// Writes deterministic sample POS data as tab-separated files for the kit's
// bulk load: products (a realistic menu with ingredients and non-PLU items),
// orders over a range of business days (closed, voided, and some still open
// on the current business day), order items with portions, multipliers,
// half-cent amounts and modifier descriptions, and program options.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono;

// A 64-bit generator that advances its state by a fixed step and mixes the result; the same seed
// always gives the same sequence, so the output files are reproducible.
struct Rng
{
    std::uint64_t state;
    std::uint64_t next()
    {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // n must be positive; the result lies in 0 to n - 1.
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
    // chance(7) is true when below(1000) is under 70, that is 7 in 100; chanceTenths(15) is true
    // 15 in 1000.
    bool chance(int percent) { return below(1000) < percent * 10; }
    bool chanceTenths(int perMille) { return below(1000) < perMille; }
};

struct Product
{
    int code;
    std::string description;
    std::string category;
    std::string plu;
    // Stored in ten-thousandths, so 8.99 is 89900.
    std::int64_t price; // ten-thousandths
    bool ingredient;
};

std::string money(std::int64_t tenThousandths)
{
    // The magnitude is taken in unsigned arithmetic, so even the most negative value does not
    // overflow when negated; -50 prints as "-0.0050" and 89900 as "8.9900".
    const bool negative = tenThousandths < 0;
    const std::uint64_t v = negative ? -static_cast<std::uint64_t>(tenThousandths) : tenThousandths;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%s%llu.%04llu", negative ? "-" : "", static_cast<unsigned long long>(v / 10000),
                  static_cast<unsigned long long>(v % 10000));
    return buf;
}

std::string isoDate(sys_days d)
{
    const year_month_day ymd(d);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()));
    return buf;
}

long dayNumber(sys_days d)
{
    // Days since 1899-12-30: 1899-12-31 is 1 and 1900-01-01 is 2.
    return (d - sys_days(year(1899) / December / 30)).count();
}

std::vector<Product> buildMenu(Rng& rng)
{
    struct Group
    {
        const char* category;
        std::vector<const char*> names;
        std::vector<const char*> sizes;
        int basePrice; // cents
    };
    const std::vector<Group> groups = {
        {"Burgers",
         {"Classic Burger", "Cheeseburger", "Bacon Burger", "Mushroom Swiss Burger", "BBQ Burger", "Veggie Burger",
          "Double Burger", "Chicken Burger", "Jalapeno Burger", "Patty Melt"},
         {"", "Jr"},
         899},
        {"Pizza",
         {"Margherita", "Pepperoni", "Four Cheese", "Hawaiian", "Supreme", "Veggie", "Meat Lovers", "BBQ Chicken",
          "Buffalo", "White"},
         {"10in", "14in", "18in"},
         1099},
        {"Sandwiches",
         {"Club Sandwich", "BLT", "Reuben", "Turkey Wrap", "Grilled Cheese", "Philly Cheesesteak",
          "Chicken Caesar Wrap", "Tuna Melt", "French Dip", "Cuban", "Meatball Sub", "Italian Sub"},
         {""},
         849},
        {"Salads",
         {"Caesar Salad", "Garden Salad", "Cobb Salad", "Greek Salad", "Chef Salad", "Spinach Salad", "Taco Salad",
          "Side Salad"},
         {"", "Half"},
         749},
        {"Soups",
         {"Tomato Soup", "Chicken Noodle", "Clam Chowder", "French Onion", "Chili", "Minestrone"},
         {"Cup", "Bowl"},
         399},
        {"Entrees",
         {"Ribeye Steak", "Sirloin", "Grilled Salmon", "Fish and Chips", "Chicken Parmesan", "Fettuccine Alfredo",
          "Spaghetti Bolognese", "BBQ Ribs", "Fried Chicken", "Shrimp Scampi", "Pork Chop", "Meatloaf", "Lasagna",
          "Chicken Tenders", "Beef Stir Fry"},
         {""},
         1499},
        {"Sides",
         {"French Fries", "Onion Rings", "Sweet Potato Fries", "Coleslaw", "Mashed Potatoes", "Mac and Cheese",
          "Steamed Broccoli", "Rice Pilaf", "Garlic Bread", "Side Fruit"},
         {"", "Large"},
         349},
        {"Desserts",
         {"Cheesecake", "Chocolate Cake", "Apple Pie", "Brownie Sundae", "Ice Cream", "Key Lime Pie", "Carrot Cake",
          "Milkshake"},
         {""},
         599},
        {"Soft Drinks",
         {"Cola", "Diet Cola", "Lemon Lime", "Root Beer", "Iced Tea", "Lemonade", "Orange Soda", "Ginger Ale"},
         {"Small", "Medium", "Large"},
         199},
        {"Hot Drinks",
         {"Coffee", "Decaf", "Espresso", "Cappuccino", "Latte", "Hot Tea", "Hot Chocolate"},
         {"Reg", "Large"},
         249},
        {"Beer",
         {"House Lager", "IPA", "Stout", "Wheat Beer", "Pale Ale", "Pilsner", "Amber Ale", "Porter", "Light Beer",
          "Cider"},
         {"Pint", "Pitcher"},
         599},
        {"Wine",
         {"House Red", "House White", "Cabernet", "Merlot", "Pinot Noir", "Chardonnay", "Sauvignon Blanc", "Rose"},
         {"Glass", "Bottle"},
         799},
        {"Breakfast",
         {"Pancakes", "French Toast", "Eggs Benedict", "Omelette", "Breakfast Burrito", "Waffles", "Biscuits and Gravy",
          "Bacon and Eggs"},
         {"", "Short"},
         899},
        {"Kids", {"Kids Burger", "Kids Tenders", "Kids Mac", "Kids Pizza", "Kids Grilled Cheese"}, {""}, 599},
    };

    std::vector<Product> menu;
    int code = 1;
    int plu = 1001;
    // Codes run from 1 across all groups in order, with one product for each name and size pair.
    for (const Group& g : groups) {
        for (const char* name : g.names) {
            for (std::size_t s = 0; s < g.sizes.size(); ++s) {
                std::string description = name;
                // An empty size adds no prefix, giving "Classic Burger" and "Jr Classic Burger".
                if (*g.sizes[s])
                    description = std::string(g.sizes[s]) + " " + name;
                Product p;
                p.code = code++;
                p.description = description.substr(0, 40);
                p.category = g.category;
                // Each size step adds 2.50 and a random 0 to 7 quarters; an 18in Pizza (size 2)
                // that draws 3 costs (1099 + 500 + 75) * 100 = 167400, or 16.74.
                p.price = (g.basePrice + static_cast<int>(s) * 250 + rng.below(8) * 25) * 100;
                p.ingredient = false;
                // Some items are sold without a PLU code (not tracked by food cost).
                p.plu = rng.chance(7) ? std::string() : std::to_string(plu);
                plu += 1 + rng.below(3);
                menu.push_back(p);
            }
        }
    }
    // Ingredients: the targets of modifiers such as "No onions" or "Extra cheese".
    const char* ingredients[] = {"Onions", "Cheese",    "Pickles",   "Ice",     "Bacon", "Lettuce",  "Tomato",
                                 "Mayo",   "Mushrooms", "Jalapenos", "Avocado", "Egg",   "Dressing", "Whipped Cream"};
    int ingredientPlu = 901;
    for (const char* name : ingredients) {
        // Ingredients get consecutive PLUs from 901, cost 0.75 each and are the only products
        // marked as ingredients.
        menu.push_back({code++, name, "Ingredients", std::to_string(ingredientPlu++), 75 * 100, true});
    }
    // Non-stock items: no PLU code.
    const char* nonStock[] = {"Open Food",    "Open Bar", "Gift Card",    "Service Charge",
                              "Delivery Fee", "Corkage",  "Private Room", "Catering Deposit"};
    for (const char* name : nonStock)
        menu.push_back({code++, name, "Misc", "", 1000 * 100, false});
    return menu;
}

int portionSize(Rng& rng)
{
    // Returns 0 in 85% of draws, 1 in 6%, 2 in 4% and 3 in 3%, with the last 2% split evenly among
    // 4, 5, -1 and 9.
    const int r = rng.below(1000);
    if (r < 850)
        return 0;
    if (r < 910)
        return 1;
    if (r < 950)
        return 2;
    if (r < 980)
        return 3;
    const int odd[] = {4, 5, -1, 9};
    return odd[rng.below(4)];
}

int multiplePortion(Rng& rng)
{
    // Returns 1 in 90% of draws, 2 in 4%, -1 in 3%, 0 in 2% and 3 in 1%.
    const int r = rng.below(1000);
    if (r < 900)
        return 1;
    if (r < 940)
        return 2;
    if (r < 970)
        return -1;
    if (r < 990)
        return 0;
    return 3;
}

// A modifier row's receipt description, chosen to cover the skip rule: "No x",
// "-No x", lower-case "no x" (counted), and a "No " late in the text (counted).
std::string modifierDescription(Rng& rng, const std::string& ingredient, bool& removes)
{
    std::string lower = ingredient;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Set for the first four cases; "Onions" gives "No onions", "-No onions" or "  No onions", all
    // marked as removing.
    removes = true;
    switch (rng.below(8)) {
    case 0:
    case 1:
        return "No " + lower;
    case 2:
        return "-No " + lower;
    case 3:
        return "  No " + lower;
    case 4:
        removes = false;
        return "no " + lower;
    case 5:
        removes = false;
        return "Extra " + lower;
    case 6:
        removes = false;
        return "Add " + lower;
    default:
        removes = false;
        return "Plain, No " + lower; // "No " after the tenth character
    }
}

struct Args
{
    std::string out = ".";
    std::uint64_t seed = 1;
    long orders = 2000;
    long items = 0; // when set, orders are made until this many items exist
    std::string businessDay = "2026-11-27";
    // Days before the business day, used to date the last export option.
    int lastExportOffset = 8;
};

Args parse(int argc, char** argv)
{
    Args a;
    for (int i = 1; i < argc; ++i) {
        const std::string k = argv[i];
        // Takes the next argument as the value by advancing i; if it is missing, the program exits
        // with status 2.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << "orv-sample-data: " << k << " needs a value\n";
                std::exit(2);
            }
            return argv[++i];
        };
        if (k == "--out")
            a.out = value();
        else if (k == "--seed")
            a.seed = std::strtoull(value().c_str(), nullptr, 10);
        else if (k == "--orders")
            a.orders = std::strtol(value().c_str(), nullptr, 10);
        else if (k == "--items")
            a.items = std::strtol(value().c_str(), nullptr, 10);
        else if (k == "--business-day")
            a.businessDay = value();
        else {
            // Any other argument, --help included, prints the usage and exits with status 2.
            std::cerr << "usage: orv-sample-data --out DIR [--seed S] [--orders N | --items N] "
                         "[--business-day YYYY-MM-DD]\n";
            std::exit(2);
        }
    }
    return a;
}

} // namespace

int main(int argc, char** argv)
{
    const Args args = parse(argc, argv);
    // The start state is derived from the seed, so equal seeds give equal files.
    Rng rng{args.seed * 0x2545F4914F6CDD1Dull + 7};

    int y = 0;
    unsigned m = 0, d = 0;
    // Exactly three numbers separated by dashes must be read.
    if (std::sscanf(args.businessDay.c_str(), "%d-%u-%u", &y, &m, &d) != 3) {
        std::cerr << "orv-sample-data: bad business day " << args.businessDay << "\n";
        return 2;
    }
    const sys_days businessDay = sys_days(year(y) / month(m) / day(d));

    // The menu draws from the same generator first, so the order data depends on those draws too.
    const std::vector<Product> menu = buildMenu(rng);
    // Pointers into menu stay valid because menu is const and never resized afterwards.
    std::vector<const Product*> sellable, ingredients;
    for (const Product& p : menu)
        (p.ingredient ? ingredients : sellable).push_back(&p);

    // The directory must already exist; existing files of these names are overwritten.
    std::ofstream products(args.out + "/product.tsv"), orders(args.out + "/order.tsv"),
        items(args.out + "/orderitems.tsv"), options(args.out + "/options.tsv");
    if (!products || !orders || !items || !options) {
        std::cerr << "orv-sample-data: cannot write into " << args.out << "\n";
        return 1;
    }
    for (const Product& p : menu)
        products << p.code << '\t' << p.description << '\t' << p.category << '\t' << p.plu << '\t' << money(p.price)
                 << '\n';

    const long targetItems = args.items;
    // About 4.6 items per order (lines plus modifiers); the last day makes up the rest.
    const long targetOrders = targetItems > 0 ? (targetItems * 10 / 46 + 1) : args.orders;
    // Clamped to 7 to 120 days: 2000 orders give 2000 / 25 + 1 = 81 days and 2000 / 81 = 24 orders
    // per day, and the last day adds the remaining 56.
    const long days = std::max(7L, std::min(120L, targetOrders / 25 + 1));
    const long perDay = std::max(1L, targetOrders / days);

    long orderNumber = 100000;
    long itemCount = 0;
    long orderCount = 0;
    // Counting down writes the oldest day first and ends on the business day itself.
    for (long dayIndex = days - 1; dayIndex >= 0; --dayIndex) {
        const sys_days today = businessDay - std::chrono::days(dayIndex);
        const std::string dayText = isoDate(today);
        const bool last = dayIndex == 0;
        for (long k = 0;
             k < perDay || (last && (targetItems > 0 ? itemCount < targetItems : orderCount < targetOrders)); ++k) {
            // These checks also stop an earlier day once the target has already been reached.
            if (targetItems == 0 && orderCount >= targetOrders)
                break;
            if (targetItems > 0 && itemCount >= targetItems)
                break;
            ++orderNumber;
            ++orderCount;
            const char* status = "Closed";
            // Only the last day draws for Open, so earlier days use one fewer draw per order;
            // elsewhere, 1.5% of orders are voided.
            if (last && rng.chance(30))
                status = "Open";
            else if (rng.chanceTenths(15))
                status = "Void";
            // Spreads the day's orders over 900 minutes from 07:00: with 24 per day, k = 12 gives
            // 870 minutes, 14:30; on the last day, extra orders run past this range and the hour
            // wraps with % 24.
            const int minute = 7 * 60 + static_cast<int>((k * 900) / std::max(1L, perDay));
            char opened[32];
            std::snprintf(opened, sizeof opened, "%s %02d:%02d:%02d", dayText.c_str(), minute / 60 % 24, minute % 60,
                          rng.below(60));
            orders << orderNumber << '\t' << dayText << '\t' << status << '\t' << 1 + rng.below(3) << '\t' << opened
                   << '\n';

            // One to seven lines per order, with middle counts most likely.
            const int lines = 1 + rng.below(4) + rng.below(4);
            for (int l = 0; l < lines; ++l) {
                const Product& p = *sellable[static_cast<std::size_t>(rng.below(static_cast<int>(sellable.size())))];
                const int ps = portionSize(rng);
                const int mp = multiplePortion(rng);
                const int qty = rng.chance(85) ? 1 : 2 + rng.below(3);
                // Portion codes 1, 2 and 3 scale the price; every other code keeps full price.
                const double factor = ps == 1 ? 0.5 : ps == 2 ? 0.25 : ps == 3 ? 1.0 / 3.0 : 1.0;
                // Rounded to a multiple of 10 ten-thousandths: a 89900 price at factor 1/3 gives
                // 2996.67, rounded to 2997 and stored as 29970, or "2.9970".
                std::int64_t amount = static_cast<std::int64_t>(std::llround(p.price * qty * factor / 10.0) * 10);
                // Only multiplier 2 changes the amount; the other codes leave it as it is.
                if (mp == 2)
                    amount *= 2;
                if (rng.chance(3))
                    amount += 50; // a half cent, as split checks and tax-inclusive prices make them
                if (rng.chanceTenths(5))
                    amount = -amount; // refunded line
                std::string description = p.description;
                if (ps == 1)
                    description = "1/2 " + description;
                else if (ps == 2)
                    description = "1/4 " + description;
                else if (ps == 3)
                    description = "1/3 " + description;
                items << orderNumber << '\t' << p.code << '\t' << ps << '\t' << mp << '\t' << qty << '\t'
                      << money(amount) << '\t' << description.substr(0, 40) << '\n';
                ++itemCount;
                // Modifiers follow their item.
                if (rng.chance(15)) {
                    const Product& ing =
                        *ingredients[static_cast<std::size_t>(rng.below(static_cast<int>(ingredients.size())))];
                    bool removes = false;
                    const std::string text = modifierDescription(rng, ing.description, removes);
                    // Removing modifiers cost nothing; others cost 0.75 or 0.505.
                    const std::int64_t modAmount = removes ? 0 : (rng.chance(50) ? 7500 : 5050);
                    items << orderNumber << '\t' << ing.code << '\t' << 0 << '\t' << 1 << '\t' << 1 << '\t'
                          << money(modAmount) << '\t' << text.substr(0, 40) << '\n';
                    ++itemCount;
                }
            }
        }
    }

    // Each option row is a name, a tab and a value.
    options << "Use Business Day\t1\n";
    // Written as a day number from dayNumber, not as a date.
    options << "Current Business Day\t" << dayNumber(businessDay) << '\n';
    // The option's name has 26 characters; the table keeps its first 25.
    options << "Last Ferromont Export Dat\t" << dayNumber(businessDay - std::chrono::days(args.lastExportOffset))
            << '\n';
    options << "Store Name\tFerromont Grill\n";
    options << "Tax Rate\t8.25\n";
    options << "Receipt Footer\tThank you for dining with us\n";

    // The summary goes to stderr, after all four files have been written.
    std::cerr << "orv-sample-data: " << menu.size() << " products, " << orderCount << " orders, " << itemCount
              << " order items over " << days << " business days up to " << isoDate(businessDay) << "\n";
    return 0;
}
