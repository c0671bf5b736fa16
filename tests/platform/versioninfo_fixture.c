/* A program file that only carries a resource block for the tests. */
int main(void) {
    return 0;
}
