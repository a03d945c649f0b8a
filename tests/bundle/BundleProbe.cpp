// A shared library that only the next version's program folder carries: the update must bring a
// library it never had into lib/, runnable.
extern "C" int orvik_bundle_probe()
{
    return 42;
}
