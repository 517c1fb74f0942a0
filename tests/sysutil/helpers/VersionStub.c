/* An empty DLL that only carries a version resource for the tests. */
int zs_version_stub = 0;
