"""Process helpers shared by the test desktop and the test sound servers."""
import subprocess


def end(process, timeout=10):
    """Ends a process: terminated, and killed when it outlasts the timeout."""
    if process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
