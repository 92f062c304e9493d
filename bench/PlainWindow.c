/* The anchor of the window benchmark: the least a GTK 3 program does to show a picture, a plain
 * window with one image and a Korean label, printing a line when its first frame is drawn. It is
 * measured exactly as the launcher window is (exec to first frame, then its idle memory). */
#include <gtk/gtk.h>
#include <stdio.h>

static gboolean on_draw(GtkWidget* widget, cairo_t* cr, gpointer data)
{
    (void)widget;
    (void)cr;
    gboolean* drawn = data;
    if (!*drawn)
    {
        *drawn = TRUE;
        fprintf(stderr, "ui: first frame: plain\n");
        fflush(stderr);
    }
    return FALSE;
}

int main(int argc, char** argv)
{
    gtk_init(&argc, &argv);
    if (argc < 2)
    {
        fprintf(stderr, "usage: plain-gtk-window IMAGE\n");
        return 2;
    }
    gboolean drawn = FALSE;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "plain");
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(window), box);
    gtk_box_pack_start(GTK_BOX(box), gtk_image_new_from_file(argv[1]), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), gtk_label_new("게임을 시작할 준비가 되었습니다."), FALSE, FALSE, 0);
    g_signal_connect_after(window, "draw", G_CALLBACK(on_draw), &drawn);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
