// Program entry. The start-up sequence lands with the program-entry work.
int main()
{
    return 0;
}
