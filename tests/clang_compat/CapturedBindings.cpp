// Examples for the check that finds what clang 14 refuses (never compiled).
// Each "refused" line must be named by the check, no "taken" line.

void refusedByDefaultReference()
{
    const auto &[card, leg] = pair();
    run([&] { return card + 1; }); // refused: card
}

void refusedByDefaultCopy()
{
    auto [first, second] = pair();
    run([=](int x) { return x + second; }); // refused: second
}

void refusedByName()
{
    for (const auto &[key, value] : map)
        run([&value] { use(value); }); // refused: value
}

void refusedInANestedBlock()
{
    auto &&[start, finish] = times();
    if (start > 0) {
        call(1, [&]() -> int { return finish; }); // refused: finish
    }
}

void takenWhenNamedApartOrInitCaptured()
{
    const auto &[a, b] = pair();
    run([&, a = a] { return a; }); // taken
    run([b = b] { return b; }); // taken
    run([&](int b) { return b; }); // taken: its own parameter
    run([&] { return other.b + x->a + ns::a; }); // taken: members and qualified names
    // run([&] { return a; }); in a comment: taken
    const char *text = "[&] { return a; }"; // taken: in a string
    int values[2];
    values[0] = 1; // taken: no lambda
}

void takenOutsideTheScope()
{
    for (const auto &[x, y] : points)
        use(x, y);
    run([&] { return x; }); // taken: x of the loop is gone
}
